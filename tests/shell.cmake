# The shell on the scripted backend, and the real program.
# Start-up, the job loop, the main window and tray, and the job list dialog,
# with a scripted plot engine defined in shell_loop_test.cpp.
if(TARGET shell)
  bladerun_test(shell_test SOURCES shell_test.cpp shell_loop_test.cpp
                LIBS shell output plotdata device queue records platform_fake)
endif()
if(TARGET bladerun)
  bladerun_test(startup_integration_test SOURCES integration/startup_test.cpp
                LIBS queue records platform_posix)
  add_dependencies(startup_integration_test bladerun)
  target_compile_definitions(startup_integration_test PRIVATE
    BLADERUN_PROGRAM="$<TARGET_FILE:bladerun>")
endif()

# The real program with the tools around it: a whole queue to a file and to
# the simulated cutter, a second instance, SIGTERM, progress lines; and the
# terminal face in tmux (skipped where tmux is missing).
if(TARGET bladerun AND TARGET bladerun-queue AND TARGET bladerun-plot AND TARGET bladerun-devsim)
  bladerun_test(shell_run_integration_test SOURCES integration/shell_run_test.cpp)
  add_dependencies(shell_run_integration_test bladerun bladerun-queue bladerun-plot bladerun-devsim)
endif()
