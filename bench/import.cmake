# Importing SVG drawings of 2,000 and 100,000 cubic curves.
if(TARGET import)
  add_executable(import_bench import_bench.cpp)
  target_link_libraries(import_bench PRIVATE import plot_text records
                        benchmark::benchmark benchmark::benchmark_main)
endif()
