# Pictures of device streams: figures, caption and the drawn pixels.
if(TARGET preview)
  # The test reads the pictures back with cairo itself.
  bladerun_test(preview_test SOURCES preview_test.cpp LIBS preview PkgConfig::CAIRO)
endif()
