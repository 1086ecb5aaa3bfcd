# Previews from the real stream: every dialect read back, hp2xx beside it,
# and the programs that draw them.
if(TARGET preview_job)
  bladerun_test(preview_job_test SOURCES integration/preview_job_test.cpp LIBS preview_job import plot_text)
  target_compile_definitions(preview_job_test PRIVATE BLADERUN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  foreach(tool bladerun bladerun-plot bladerun-queue)
    if(TARGET ${tool})
      add_dependencies(preview_job_test ${tool})
    endif()
  endforeach()
endif()
