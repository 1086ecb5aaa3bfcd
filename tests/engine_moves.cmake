# Move generation, device start and plot end: exact device bytes on the
# scripted backend.
if(TARGET engine)
  bladerun_test(engine_moves_test
    SOURCES engine_moves_test.cpp engine_device_start_test.cpp
    LIBS engine output device queue records numbers platform_fake)
endif()
