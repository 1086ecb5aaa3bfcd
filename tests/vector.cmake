# Vector output: the path walk and knife features as exact device strings,
# and the curve output read back by independent readers (hp2xx, rs274).
# (Built once move generation and device start are in the engine.)
if(TARGET engine AND EXISTS ${CMAKE_SOURCE_DIR}/engine/moves.cpp
   AND EXISTS ${CMAKE_SOURCE_DIR}/engine/device_start.cpp)
  bladerun_test(vector_output_test
    SOURCES vector_output_test.cpp
    LIBS engine output records platform_fake)
  bladerun_test(vector_oracle_test
    SOURCES vector_oracle_test.cpp
    LIBS engine output records platform_fake)
endif()
