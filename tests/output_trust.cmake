# The real program against bladerun-devsim as a sign shop meets its cutter:
# unplugged, slow, jammed, stopped mid-job, watched through the progress line.
if(TARGET bladerun AND TARGET bladerun-queue AND TARGET bladerun-plot AND TARGET bladerun-devsim)
  bladerun_test(output_trust_integration_test SOURCES integration/output_trust_test.cpp)
  add_dependencies(output_trust_integration_test bladerun bladerun-queue bladerun-plot bladerun-devsim)
endif()
if(TARGET output_trust_integration_test)
  target_compile_definitions(output_trust_integration_test PRIVATE BLADERUN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# A stop on a file or parallel port, and the close that waits for a cutter
# holding the sender off, against the scripted backend.
bladerun_test(output_stop_test
  SOURCES output_stop_test.cpp
  LIBS engine panels curves output device plotdata plot_text numbers records platform_fake)
