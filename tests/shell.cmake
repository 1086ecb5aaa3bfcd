# Start-up and shutdown on the scripted backend, and the real program.
if(TARGET shell)
  bladerun_test(shell_test SOURCES shell_test.cpp LIBS shell queue records platform_fake)
endif()
if(TARGET bladerun)
  bladerun_test(startup_integration_test SOURCES integration/startup_test.cpp
                LIBS queue records platform_posix)
  add_dependencies(startup_integration_test bladerun)
  target_compile_definitions(startup_integration_test PRIVATE
    BLADERUN_PROGRAM="$<TARGET_FILE:bladerun>")
endif()
