# Reading device streams back (the preview's and the simulator's decoders).
add_executable(dialects_bench dialects_bench.cpp)
target_link_libraries(dialects_bench PRIVATE dialect_wire benchmark::benchmark benchmark::benchmark_main)
