# The SVG importer: the library against hand-written cases, an oracle and
# drawings as drawing programs write them; the tools end to end.
bladerun_test(import_svg_test SOURCES import_svg_test.cpp LIBS import plot_text records)
target_compile_definitions(import_svg_test PRIVATE
  BLADERUN_IMPORT_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/import_fixtures"
  BLADERUN_PROFILES_DIR="${CMAKE_SOURCE_DIR}/profiles")
bladerun_test(import_tools_test SOURCES import_tools_test.cpp LIBS plot_text records)
foreach(tool bladerun-plot bladerun-queue bladerun)
  if(TARGET ${tool})
    add_dependencies(import_tools_test ${tool})
  endif()
endforeach()
