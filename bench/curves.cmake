# Curve fitting: segments per second and arcs per segment of both fitters
# (curves_bench), and the table of arcs, deviations and bytes against
# gcodetools' counts and chord streams (curves_table).
add_executable(curves_bench curves_bench.cpp)
target_link_libraries(curves_bench PRIVATE curves benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(curves_bench PRIVATE BLADERUN_BENCH_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
add_executable(curves_table curves_table.cpp)
target_link_libraries(curves_table PRIVATE curves)
target_compile_definitions(curves_table PRIVATE BLADERUN_BENCH_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
