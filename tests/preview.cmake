# Pictures of device streams: figures, caption and the drawn pixels.
if(TARGET preview)
  bladerun_test(preview_test SOURCES preview_test.cpp LIBS preview)
endif()
