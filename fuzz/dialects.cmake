bladerun_fuzzer(fuzz_decode SOURCES dialects/fuzz_decode.cpp LIBS dialect_wire)
