// Byte layout of the plot data file, shared by the reader, the writer and the
// text form. Little-endian throughout.
//
//   "HEAD" int32 L  <L bytes: the first up to 4387 are the HeaderBlock>
//   <other chunks: tag, int32 length, data>          (skipped by the reader)
//   "DATA" int32 D  <path records, D bytes in all>
//
// A path record:
//   int16 path value, int32 left, top, right, bottom    (18-byte head)
//   uint16 N, N kind letters, 4 reserved bytes
//   N points of 24 bytes: int32 x0, x1, x2, y0, y1, y2
#pragma once

#include <cstdint>

namespace plotfile {

inline constexpr char kHeadTag[4] = {'H', 'E', 'A', 'D'};
inline constexpr char kDataTag[4] = {'D', 'A', 'T', 'A'};
inline constexpr int kTagSize = 4;
inline constexpr int kChunkHeadSize = 8;       // tag + int32 length
inline constexpr int kPathHeadSize = 18;       // int16 value + four int32 box values
inline constexpr int kPointCountSize = 2;      // uint16 N
inline constexpr int kReservedSize = 4;        // after the kind letters
inline constexpr int kPointSize = 24;          // six int32
inline constexpr int kMaxPointsPerPath = 65535;

// Bytes of a path record with n points.
inline constexpr int64_t PathRecordSize(int64_t n) {
  return kPathHeadSize + kPointCountSize + n + kReservedSize + kPointSize * n;
}

}  // namespace plotfile
