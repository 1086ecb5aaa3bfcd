// Family 7's blocks: written, and read back from a recorded stream.
#include "dialects/block_wire.h"

#include <cstring>

#include "dialects/decode_sink.h"

namespace blockwire {
namespace {
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
}  // namespace

void EncodeParameters(uint8_t statusMode, uint8_t speed, uint32_t endX, uint8_t out[kParamSize]) {
  std::memset(out, 0, kParamSize);
  out[1] = kParamSize;
  out[2] = statusMode;
  out[3] = 0xBB;
  out[4] = 0x80;
  out[5] = 0x01;
  out[7] = speed;
  // 8..16: zero
  Put16(out + 17, endX);
  out[19] = 0xBB;
  out[20] = 0x80;
  Put16(out + 22, endX);
  out[24] = 0xBB;
  out[25] = 0x80;
}

void EncodeCommandHeader(const uint8_t parameters[kParamSize], uint8_t out[kHeaderSize]) {
  out[0] = kPrefix;
  out[1] = kCommandStep;
  out[2] = 0x00;
  out[3] = kParamSize;
  out[4] = Sum(parameters, kParamSize);
}

size_t EncodeDataBlock(const Point* points, int count, uint8_t finalByte, uint8_t* out) {
  if (count < 0) count = 0;
  if (count > kMaxPoints) count = kMaxPoints;
  const size_t length = kBlockHeadSize + kPointSize * static_cast<size_t>(count);
  std::memset(out, 0, kBlockHeadSize);
  Put16(out, static_cast<uint32_t>(length));
  Put16(out + 2, static_cast<uint32_t>(count + 2));
  out[4] = finalByte;
  for (int i = 0; i < count; ++i) {
    uint8_t* p = out + kBlockHeadSize + kPointSize * static_cast<size_t>(i);
    Put16(p, static_cast<uint32_t>(points[i].command));
    Put16(p + 2, static_cast<uint32_t>(points[i].x));
    Put16(p + 4, static_cast<uint32_t>(points[i].y));
  }
  return length;
}

void EncodeDataHeader(const uint8_t* block, size_t length, uint8_t out[kHeaderSize]) {
  out[0] = kPrefix;
  out[1] = kDataStep;
  Put16(out + 2, static_cast<uint32_t>(length));
  out[4] = Sum(block, length);
}

}  // namespace blockwire

namespace dialects {

void DecodeBlockStream(const uint8_t* p, size_t n, MoveSink& sink) {
  using namespace blockwire;
  auto be16 = [&](size_t at) { return static_cast<unsigned>(p[at] << 8 | p[at + 1]); };
  size_t i = 0;
  size_t unknownEnd = SIZE_MAX;
  int paramSum = -1;     // announced by the last command header
  size_t blockLength = 0;  // announced by the last data header
  uint8_t blockSum = 0;
  while (i < n) {
    const size_t left = n - i;
    if (p[i] == kPrefix && left >= 2 && (p[i + 1] == kCommandStep || p[i + 1] == kDataStep)) {
      if (left < kHeaderSize) {
        sink.Fault(i, "truncated frame");
        return;
      }
      if (p[i + 1] == kCommandStep) {
        if (be16(i + 2) != kParamSize) sink.Fault(i, "bad length");
        paramSum = p[i + 4];
        blockLength = 0;
      } else {
        blockLength = be16(i + 2);
        blockSum = p[i + 4];
        if (blockLength < kBlockHeadSize || blockLength > kMaxBlockSize ||
            (blockLength - kBlockHeadSize) % kPointSize != 0) {
          sink.Fault(i, "bad length");
          blockLength = 0;
        }
      }
      sink.Command();
      i += kHeaderSize;
      continue;
    }
    // A data block where its header announced one.
    if (blockLength > 0 && left >= 2 && be16(i) == blockLength) {
      if (left < blockLength) {
        sink.Fault(i, "truncated frame");
        return;
      }
      const uint8_t* b = p + i;
      if (Sum(b, blockLength) != blockSum) sink.Fault(i, "bad checksum");
      const int count = static_cast<int>((blockLength - kBlockHeadSize) / kPointSize);
      if (static_cast<int>(be16(i + 2)) != count + 2) sink.Fault(i, "bad length");
      for (int k = 0; k < count; ++k) {
        const uint8_t* q = b + kBlockHeadSize + kPointSize * static_cast<size_t>(k);
        const int32_t command = q[0] << 8 | q[1];
        const int32_t x = static_cast<int16_t>(q[2] << 8 | q[3]);
        const int32_t y = static_cast<int16_t>(q[4] << 8 | q[5]);
        if (command != kPenUp && command != kPenDown && command != kBlockJoin)
          sink.Fault(i + kBlockHeadSize + kPointSize * static_cast<size_t>(k), "unknown command");
        sink.MoveTo(x, y, command == kPenDown);
      }
      if (b[4] == 1) sink.PlotEnd();
      sink.Command();
      i += blockLength;
      blockLength = 0;
      continue;
    }
    // A parameter block after its command header.
    if (paramSum >= 0 && left >= 2 && p[i] == 0x00 && p[i + 1] == kParamSize) {
      if (left < kParamSize) {
        sink.Fault(i, "truncated frame");
        return;
      }
      if (Sum(p + i, kParamSize) != paramSum) sink.Fault(i, "bad checksum");
      sink.Command();
      i += kParamSize;
      continue;
    }
    if (unknownEnd != i) sink.Fault(i, "unknown command");
    unknownEnd = ++i;
  }
}

}  // namespace dialects
