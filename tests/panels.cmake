# The row and column splitters: cases, geometry, and a geometric oracle on
# random outlines.
bladerun_test(panels_test SOURCES panels_split_test.cpp panels_oracle_test.cpp
              LIBS panels plotdata records platform_fake)
