# Cutting a large plot into panel rows and columns.
add_executable(panels_bench panels_bench.cpp)
target_link_libraries(panels_bench PRIVATE panels plotdata records platform_fake
                      benchmark::benchmark benchmark::benchmark_main)
