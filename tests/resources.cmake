bladerun_test(resources_test SOURCES resources_test.cpp LIBS platform_fake)
target_compile_definitions(resources_test PRIVATE
  DLXC_PATH="$<TARGET_FILE:dlxc>")
