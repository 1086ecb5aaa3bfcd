# The real host backend: its pieces without waiting, and (integration) the
# waits, signals and terminal prompts over real pipes and pseudo-terminals.
if(TARGET platform_posix)
  bladerun_test(platform_posix_test SOURCES platform_posix_test.cpp LIBS platform_posix)
  bladerun_test(posix_host_integration_test SOURCES integration/posix_host_test.cpp
                LIBS platform_posix)
endif()
