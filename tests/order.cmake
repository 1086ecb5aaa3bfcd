# The cut order: known best orders, random drawings against a box oracle.
if(TARGET order)
  bladerun_test(order_test SOURCES order_test.cpp LIBS order plot_text records)
endif()
