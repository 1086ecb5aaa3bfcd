# The curve fitter alone: pure geometry, no records or backend needed.
bladerun_test(curves_test
  SOURCES curves_test.cpp curves_property_test.cpp
  LIBS curves)
