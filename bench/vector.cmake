# Vector output: device stream bytes per curve at equal deviation (arcs
# against chords), and the cost of the per-point busy tick and message poll.
# Runs against the host backend when it is built, else the scripted one.
if(TARGET engine AND EXISTS ${CMAKE_SOURCE_DIR}/engine/moves.cpp
   AND EXISTS ${CMAKE_SOURCE_DIR}/engine/device_start.cpp)
  if(TARGET platform_posix)
    set(vector_bench_platform platform_posix)
  else()
    set(vector_bench_platform platform_fake)
  endif()
  add_executable(vector_bench vector_bench.cpp)
  # The engine's libraries come before the platform they call.
  set(vector_bench_libs engine output device plotdata records)
  foreach(lib curves panels numbers queue)
    if(TARGET ${lib})
      list(APPEND vector_bench_libs ${lib})
    endif()
  endforeach()
  target_link_libraries(vector_bench PRIVATE ${vector_bench_libs} ${vector_bench_platform}
                        benchmark::benchmark benchmark::benchmark_main)
endif()
