# Lettering: glyph outlines and shaping, SVG text against Inkscape's outlines
# of the same drawings, lettering from the command line. Every test that cuts
# text sees the Debian test fonts alone (support/test_fonts.cpp).
set_source_files_properties(support/test_fonts.cpp PROPERTIES COMPILE_DEFINITIONS
  BLADERUN_TEST_FONTS_CONF="${CMAKE_CURRENT_SOURCE_DIR}/lettering_fixtures/fonts.conf")
find_package(Freetype REQUIRED)
bladerun_test(lettering_test SOURCES lettering_test.cpp support/test_fonts.cpp
              LIBS import plot_text records Freetype::Freetype)
target_compile_definitions(lettering_test PRIVATE
  BLADERUN_LETTERING_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/lettering_fixtures")
foreach(tool bladerun-plot bladerun-queue)
  if(TARGET ${tool})
    add_dependencies(lettering_test ${tool})
  endif()
endforeach()
foreach(test import_svg_test import_tools_test)
  if(TARGET ${test})
    target_sources(${test} PRIVATE support/test_fonts.cpp)
  endif()
endforeach()
