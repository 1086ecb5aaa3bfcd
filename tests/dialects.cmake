# Device streams read back: the wire formats' encoders against their
# decoders, and the real engine's streams of every family decoded.
bladerun_test(dialects_decode_test
  SOURCES dialects_decode_test.cpp
  LIBS dialect_wire)
bladerun_test(dialects_engine_test
  SOURCES dialects_engine_test.cpp
  LIBS dialect_decode engine panels curves output device plotdata plot_text numbers records platform_fake)
add_dependencies(dialects_engine_test resource_library)
