# The real program against bladerun-devsim as a sign shop meets its cutter:
# unplugged, slow, jammed, stopped mid-job, watched through the progress line.
if(TARGET bladerun AND TARGET bladerun-queue AND TARGET bladerun-plot AND TARGET bladerun-devsim)
  bladerun_test(output_trust_integration_test SOURCES integration/output_trust_test.cpp)
  add_dependencies(output_trust_integration_test bladerun bladerun-queue bladerun-plot bladerun-devsim)
endif()
if(TARGET output_trust_integration_test)
  target_compile_definitions(output_trust_integration_test PRIVATE BLADERUN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
