# Biarc fitting of cubic segments: segments per second and arcs per segment.
add_executable(curves_bench curves_bench.cpp)
target_link_libraries(curves_bench PRIVATE curves benchmark::benchmark benchmark::benchmark_main)
