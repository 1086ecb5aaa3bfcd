// Family 7, the block protocol: a command header and its parameter block, a
// data header and its data block of points, and the device's reply. Numbers
// are big-endian; a sum is the 8-bit sum of the bytes named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace blockwire {

inline constexpr uint8_t kPrefix = 0x05;
inline constexpr uint8_t kCommandStep = 0x21;  // the header before the parameter block
inline constexpr uint8_t kDataStep = 0x22;     // the header before the data block
inline constexpr size_t kHeaderSize = 5;
inline constexpr size_t kParamSize = 26;
inline constexpr size_t kBlockHeadSize = 20;
inline constexpr size_t kPointSize = 6;
inline constexpr size_t kReplySize = 5;
inline constexpr int kMaxPoints = 850;
inline constexpr size_t kMaxBlockSize = kBlockHeadSize + kPointSize * kMaxPoints;

// Point commands. A block closes on a pen-up point where the next one starts.
inline constexpr int32_t kPenUp = 1552;
inline constexpr int32_t kPenDown = 1553;
inline constexpr int32_t kBlockJoin = 0x610;

// A reply is good when it begins 0x09 0x00.
inline constexpr uint8_t kGoodReply[kReplySize] = {0x09, 0x00, 0x00, 0x00, 0x00};
inline bool IsGoodReply(const uint8_t* r) { return r[0] == 0x09 && r[1] == 0x00; }

struct Point {
  int32_t command = 0, x = 0, y = 0;
};

inline uint8_t Sum(const uint8_t* p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

// The parameter block: status mode, speed (10..100 is the caller's matter)
// and the end position in both of its places.
void EncodeParameters(uint8_t statusMode, uint8_t speed, uint32_t endX, uint8_t out[kParamSize]);
// The command header that announces a parameter block.
void EncodeCommandHeader(const uint8_t parameters[kParamSize], uint8_t out[kHeaderSize]);
// The data block of count points (at most kMaxPoints) into out; finalByte is
// the head's final-block byte. Returns its length.
size_t EncodeDataBlock(const Point* points, int count, uint8_t finalByte, uint8_t* out);
// The same block written in two steps, for a sender that keeps its points in
// its own records: the head for count points (clamped to 0..kMaxPoints),
// returning the block's length, then each point at its index.
size_t EncodeBlockHead(int count, uint8_t finalByte, uint8_t* out);
void EncodePoint(int index, int32_t command, int32_t x, int32_t y, uint8_t* block);
// The data header that announces a data block of length bytes.
void EncodeDataHeader(const uint8_t* block, size_t length, uint8_t out[kHeaderSize]);

// ---- reading ----

struct Parameters {
  uint8_t statusMode = 0, speed = 0;
  unsigned endX = 0;
};
// The fields of a parameter block. False when its length bytes are wrong or
// its two end places differ.
bool ReadParameters(const uint8_t p[kParamSize], Parameters* out);
// A data header's block length. False when it is no data header or the
// length cannot be a block's.
bool ReadDataHeader(const uint8_t h[kHeaderSize], size_t* length);
// The points and the final-block byte of a data block of length bytes.
// False when its head does not agree with its length.
bool ReadDataBlock(const uint8_t* block, size_t length, std::vector<Point>* points,
                   uint8_t* finalByte);

}  // namespace blockwire
