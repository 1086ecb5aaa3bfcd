bladerun_test(device_test SOURCES device_options_test.cpp device_text_test.cpp
              LIBS device records platform_fake)
bladerun_test(evaluator_test SOURCES evaluator_test.cpp LIBS device records platform_fake)
