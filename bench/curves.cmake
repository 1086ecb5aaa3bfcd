# Curve fitting: segments per second and arcs per segment of both fitters
# (curves_bench), and the table of arcs, deviations and bytes against
# gcodetools' counts and chord streams (curves_table).
add_executable(curves_bench curves_bench.cpp)
target_link_libraries(curves_bench PRIVATE curves benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(curves_bench PRIVATE BLADERUN_BENCH_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
add_executable(curves_table curves_table.cpp)
target_link_libraries(curves_table PRIVATE curves)
target_compile_definitions(curves_table PRIVATE BLADERUN_BENCH_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
# Bytes on the wire at equal deviation: arcs against the best chord streams
# (curves_wire; needs the engine).
if(TARGET engine)
  if(TARGET platform_posix)
    set(curves_wire_platform platform_posix)
  else()
    set(curves_wire_platform platform_fake)
  endif()
  add_executable(curves_wire curves_wire.cpp)
  set(curves_wire_libs engine output device plotdata records)
  foreach(lib curves panels numbers queue)
    if(TARGET ${lib})
      list(APPEND curves_wire_libs ${lib})
    endif()
  endforeach()
  target_link_libraries(curves_wire PRIVATE ${curves_wire_libs} ${curves_wire_platform})
  target_compile_definitions(curves_wire PRIVATE BLADERUN_BENCH_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
endif()
