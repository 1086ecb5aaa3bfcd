bladerun_fuzzer(fuzz_plotdata SOURCES plotdata/fuzz_plotdata.cpp
                LIBS plotdata plot_text records platform_fake)
bladerun_fuzzer(fuzz_plottext SOURCES plotdata/fuzz_plottext.cpp LIBS plot_text records)
