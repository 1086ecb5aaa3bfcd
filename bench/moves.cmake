# Formatted moves per second through WriteMove into a file. Runs against the
# host backend when it is built, else the scripted one.
if(TARGET engine)
  if(TARGET platform_posix)
    set(moves_bench_platform platform_posix)
  else()
    set(moves_bench_platform platform_fake)
  endif()
  add_executable(moves_bench moves_bench.cpp)
  target_link_libraries(moves_bench PRIVATE engine output device queue records numbers
                        ${moves_bench_platform} benchmark::benchmark benchmark::benchmark_main)
endif()
