// Family 2: the device start, the move frame with its byte substitution, the
// pen lift before a travel, and the end of the job.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace scrambled {

// Sent at the start of every plot.
inline constexpr uint8_t kDeviceStart[] = {0xFB, 0x70, 0x6A, 0x6A, 0x6A, 0x6A,
                                           0x70, 0x70, 0xFB, 0x70, 0xFB};
// Before the move of a travel.
inline constexpr uint8_t kPenLift[] = {0xA0, 0x0D, 0xFB, 'p', 'j', 'j', 'j', 'j'};
// The last bytes of a job.
inline constexpr uint8_t kEndOfJob[] = {0xA0, 0x0D};
inline constexpr uint8_t kMoveTag = 'p';
inline constexpr size_t kMoveSize = 5;
inline constexpr size_t kMaxFrameSize = sizeof kPenLift + kMoveSize;

// Writes the frame of a move to the 16-bit device position (x, y) into out
// (kMaxFrameSize bytes): the pen lift for pen 'U', then the tag and the
// substituted bytes of y (high, low) and x (high, low). Returns its size.
inline size_t EncodeMove(int32_t x, int32_t y, char pen, const uint8_t table[256], uint8_t* out) {
  size_t n = 0;
  if (pen == 'U')
    for (uint8_t b : kPenLift) out[n++] = b;
  const uint16_t ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
  out[n++] = kMoveTag;
  out[n++] = table[uy >> 8];
  out[n++] = table[uy & 0xFF];
  out[n++] = table[ux >> 8];
  out[n++] = table[ux & 0xFF];
  return n;
}

// The substitution read backwards (for a table that is no permutation, the
// first byte that gives a value).
inline std::array<uint8_t, 256> Inverse(const uint8_t table[256]) {
  std::array<uint8_t, 256> inverse{};
  std::array<bool, 256> seen{};
  for (int i = 0; i < 256; ++i) {
    if (seen[table[i]]) continue;
    seen[table[i]] = true;
    inverse[table[i]] = static_cast<uint8_t>(i);
  }
  return inverse;
}

// The position of a move frame's four substituted bytes (after the tag).
inline void DecodeMove(const uint8_t* bytes, const std::array<uint8_t, 256>& inverse, int32_t* x,
                       int32_t* y) {
  *y = static_cast<int16_t>(inverse[bytes[0]] << 8 | inverse[bytes[1]]);
  *x = static_cast<int16_t>(inverse[bytes[2]] << 8 | inverse[bytes[3]]);
}

}  // namespace scrambled
