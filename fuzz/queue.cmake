# The job list file: arbitrary bytes as CUTTER.DAT under every operation.
bladerun_fuzzer(fuzz_joblist SOURCES queue/joblist_fuzzer.cpp LIBS queue records platform_fake)
