# The knife test cut: the pattern's jobs, and one queued and cut by bladerun.
bladerun_test(test_cut_test SOURCES test_cut_test.cpp LIBS test_cut plot_text records)
target_compile_definitions(test_cut_test PRIVATE BLADERUN_PROFILES_DIR="${CMAKE_SOURCE_DIR}/profiles")
foreach(tool bladerun-queue bladerun)
  if(TARGET ${tool})
    add_dependencies(test_cut_test ${tool})
  endif()
endforeach()
