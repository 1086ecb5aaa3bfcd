# The busy tick of the main window with the progress line: its cost with the
# tray icon's gate closed and open, on the host backend in batch mode.
if(TARGET bladerun)
  add_executable(shell_bench shell_bench.cpp)
  target_link_libraries(shell_bench PRIVATE shell engine output plotdata device queue records
                        platform_posix benchmark::benchmark benchmark::benchmark_main)
  add_dependencies(shell_bench resource_library)
endif()
