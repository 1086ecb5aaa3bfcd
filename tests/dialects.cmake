# Device streams read back: the wire formats' encoders against their
# decoders, and the real engine's streams of every family decoded.
bladerun_test(dialects_decode_test
  SOURCES dialects_decode_test.cpp
  LIBS dialect_wire)
