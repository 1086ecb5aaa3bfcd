# Kill stress of the job list with the real programs: a small run in the test
# command (label "stress"); run the program by hand with large numbers.
if(TARGET bladerun AND TARGET bladerun-queue)
  add_executable(bladerun-kill-stress stress/kill_stress.cpp)
  target_link_libraries(bladerun-kill-stress PRIVATE plot_text records)
  add_dependencies(bladerun-kill-stress bladerun bladerun-queue)
  add_test(NAME kill_stress
           COMMAND bladerun-kill-stress --bladerun $<TARGET_FILE:bladerun>
                   --queue $<TARGET_FILE:bladerun-queue> --producers 3 --appends 100
                   --kills 12 --seconds 120)
  set_tests_properties(kill_stress PROPERTIES LABELS stress TIMEOUT 180)
  # The same with read-only and full moments of the Windows directory.
  add_test(NAME kill_stress_faults
           COMMAND bladerun-kill-stress --bladerun $<TARGET_FILE:bladerun>
                   --queue $<TARGET_FILE:bladerun-queue> --producers 3 --appends 100
                   --kills 12 --seconds 120 --faults 200)
  set_tests_properties(kill_stress_faults PROPERTIES LABELS stress TIMEOUT 180)
endif()
