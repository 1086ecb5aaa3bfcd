# The output channel, the serial port layer and the handshake protocols,
# against the scripted backend and its scripted serial devices.
bladerun_test(output_test
  SOURCES serial_layer_test.cpp output_channel_test.cpp output_handshake_test.cpp
  LIBS output records platform_fake)

# The host's serial ports over a pseudo-terminal.
if(TARGET platform_posix)
  bladerun_test(serial_termios_test SOURCES serial_termios_test.cpp LIBS platform_posix)
endif()

# Over real pseudo-terminals: a driver program sends generated jobs through the
# output channel on the host backend; bladerun-devsim checks what arrives.
if(TARGET platform_posix AND TARGET bladerun-devsim)
  add_executable(bladerun-output-driver integration/output_driver.cpp)
  target_link_libraries(bladerun-output-driver PRIVATE output records platform_posix CLI11::CLI11)
  bladerun_test(output_devsim_integration_test SOURCES integration/output_devsim_test.cpp)
  add_dependencies(output_devsim_integration_test bladerun-output-driver bladerun-devsim)
endif()
