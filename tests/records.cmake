bladerun_test(records_test SOURCES records_test.cpp LIBS records platform_fake)
