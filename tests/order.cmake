# The cut order: known best orders, random drawings against a box oracle; the
# tools and bladerun on a real drawing.
if(TARGET order)
  bladerun_test(order_test SOURCES order_test.cpp LIBS order plot_text records)
  bladerun_test(order_tools_test SOURCES order_tools_test.cpp LIBS order plot_text records)
  foreach(tool bladerun-plot bladerun-queue bladerun)
    if(TARGET ${tool})
      add_dependencies(order_tools_test ${tool})
    endif()
  endforeach()
endif()
