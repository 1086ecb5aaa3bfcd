# The port finder on a fake sysfs tree and /dev, and bladerun-ports end to end.
bladerun_test(ports_test SOURCES ports_test.cpp LIBS port_finder)
if(TARGET bladerun-ports)
  add_dependencies(ports_test bladerun-ports)
endif()
