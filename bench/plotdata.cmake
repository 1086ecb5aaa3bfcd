# Reading a plot data file of a million points. Runs against the host backend
# when it is built, else the scripted one.
if(TARGET platform_posix)
  set(plotdata_bench_platform platform_posix)
else()
  set(plotdata_bench_platform platform_fake)
endif()
add_executable(plotdata_bench plotdata_bench.cpp)
target_link_libraries(plotdata_bench PRIVATE plotdata plot_text records ${plotdata_bench_platform}
                      benchmark::benchmark benchmark::benchmark_main)
