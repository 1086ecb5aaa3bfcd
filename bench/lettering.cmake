# Lettering: glyphs per second for a page of SVG text and for command-line lettering.
if(TARGET import)
  add_executable(lettering_bench lettering_bench.cpp)
  target_link_libraries(lettering_bench PRIVATE import plot_text records
                        benchmark::benchmark benchmark::benchmark_main)
endif()
