bladerun_test(queue_test SOURCES queue_test.cpp LIBS queue records platform_fake)

# Real bladerun-queue processes against this process on one list file.
if(TARGET bladerun-queue)
  bladerun_test(queue_concurrency_test SOURCES integration/queue_concurrency_test.cpp
                LIBS queue records platform_posix)
  add_dependencies(queue_concurrency_test bladerun-queue)
endif()
