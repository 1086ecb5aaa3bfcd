bladerun_fuzzer(fuzz_options SOURCES device/fuzz_options.cpp LIBS device records platform_fake)
bladerun_fuzzer(fuzz_evaluate SOURCES device/fuzz_evaluate.cpp LIBS device records platform_fake)
