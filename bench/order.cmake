# The cut order against the drawing's order and a nearest-neighbour order, on
# the importer's test drawings and on lettering; the time for 100,000 cuts.
if(TARGET order AND TARGET import)
  add_executable(order_bench order_bench.cpp)
  target_link_libraries(order_bench PRIVATE order import plot_text records benchmark::benchmark)
  target_compile_definitions(order_bench PRIVATE
    BLADERUN_IMPORT_FIXTURES="${CMAKE_SOURCE_DIR}/tests/import_fixtures")
endif()
