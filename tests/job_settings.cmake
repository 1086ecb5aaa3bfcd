# Per-job settings of the import commands, drawings as other programs write
# them, and the queue commands, setup and installation end to end.
bladerun_test(import_settings_test SOURCES import_settings_test.cpp LIBS import plot_text records)
find_package(ZLIB REQUIRED)
bladerun_test(import_programs_test SOURCES import_programs_test.cpp LIBS import plot_text records ZLIB::ZLIB)
if(TARGET bladerun-queue)
  bladerun_test(job_tools_test SOURCES integration/job_tools_test.cpp LIBS plot_text records)
  target_compile_definitions(job_tools_test PRIVATE BLADERUN_CMAKE="${CMAKE_COMMAND}")
  foreach(tool bladerun-plot bladerun-queue bladerun webgate bladerun-devsim)
    if(TARGET ${tool})
      add_dependencies(job_tools_test ${tool})
    endif()
  endforeach()
endif()
