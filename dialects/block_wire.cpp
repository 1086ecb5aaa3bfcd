// Family 7's blocks: written, and read back from a recorded stream.
#include "dialects/block_wire.h"

#include <cstring>

#include "dialects/decode_sink.h"

namespace blockwire {
namespace {
// Writes the low 16 bits big-endian and drops the rest. A negative coordinate goes out in two's
// complement, so -5 becomes FF FB, which ReadDataBlock turns back through int16_t.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
}  // namespace

void EncodeParameters(uint8_t statusMode, uint8_t speed, uint32_t endX, uint8_t out[kParamSize]) {
  // Zeroing first leaves every byte not set below at 0. Byte 1 holds the block's own length, and
  // endX goes in both of its places; ReadParameters requires those two places to agree and byte 0
  // to be zero.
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
  // DecodeBlockStream compares this 8-bit sum with the parameter block it finds after the header.
  out[4] = Sum(parameters, kParamSize);
}

size_t EncodeBlockHead(int count, uint8_t finalByte, uint8_t* out) {
  // Count is clamped to 0..850, and the length is 20 plus 6 per point: 3 points give 38 bytes with
  // 5 in the count field. ReadDataBlock rejects a head whose two fields disagree with the length.
  count = count < 0 ? 0 : count > kMaxPoints ? kMaxPoints : count;
  const size_t length = kBlockHeadSize + kPointSize * static_cast<size_t>(count);
  std::memset(out, 0, kBlockHeadSize);
  Put16(out, static_cast<uint32_t>(length));
  Put16(out + 2, static_cast<uint32_t>(count + 2));
  out[4] = finalByte;
  return length;
}

void EncodePoint(int index, int32_t command, int32_t x, int32_t y, uint8_t* block) {
  uint8_t* p = block + kBlockHeadSize + kPointSize * static_cast<size_t>(index);
  Put16(p, static_cast<uint32_t>(command));
  Put16(p + 2, static_cast<uint32_t>(x));
  Put16(p + 4, static_cast<uint32_t>(y));
}

size_t EncodeDataBlock(const Point* points, int count, uint8_t finalByte, uint8_t* out) {
  const size_t length = EncodeBlockHead(count, finalByte, out);
  // Written follows the clamped length, so 900 points write 850 and a negative count writes none.
  const int written = static_cast<int>((length - kBlockHeadSize) / kPointSize);
  for (int i = 0; i < written; ++i) EncodePoint(i, points[i].command, points[i].x, points[i].y, out);
  return length;
}

void EncodeDataHeader(const uint8_t* block, size_t length, uint8_t out[kHeaderSize]) {
  out[0] = kPrefix;
  out[1] = kDataStep;
  Put16(out + 2, static_cast<uint32_t>(length));
  out[4] = Sum(block, length);
}

namespace {
unsigned Be16(const uint8_t* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }
}  // namespace

bool ReadParameters(const uint8_t p[kParamSize], Parameters* out) {
  out->statusMode = p[2];
  out->speed = p[7];
  out->endX = Be16(p + 17);
  return p[0] == 0x00 && p[1] == kParamSize && Be16(p + 17) == Be16(p + 22);
}

bool ReadDataHeader(const uint8_t h[kHeaderSize], size_t* length) {
  *length = Be16(h + 2);
  // Length is stored before the checks. Lengths from 20 to 5120 bytes holding a whole number of
  // points pass, so 38 passes but 40 does not.
  return h[0] == kPrefix && h[1] == kDataStep && *length >= kBlockHeadSize &&
         *length <= kMaxBlockSize && (*length - kBlockHeadSize) % kPointSize == 0;
}

bool ReadDataBlock(const uint8_t* block, size_t length, std::vector<Point>* points,
                   uint8_t* finalByte) {
  points->clear();
  // A block shorter than its head yields no points and leaves finalByte unchanged.
  if (length < kBlockHeadSize) return false;
  // The count comes from length, not from the head, so points are read even when the head
  // disagrees and false is returned.
  const size_t count = (length - kBlockHeadSize) / kPointSize;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* q = block + kBlockHeadSize + kPointSize * i;
    points->push_back({static_cast<int32_t>(Be16(q)), static_cast<int16_t>(Be16(q + 2)),
                       static_cast<int16_t>(Be16(q + 4))});
  }
  *finalByte = block[4];
  return Be16(block) == length && Be16(block + 2) == count + 2 &&
         (length - kBlockHeadSize) % kPointSize == 0;
}

}  // namespace blockwire

namespace dialects {

// Walks a recorded stream, sending moves and faults to the sink. A header is the prefix plus a
// step byte. A data block is sought only after a data header announced its length and its first
// two bytes repeat it. A parameter block is sought only after a command header. Only a truncated
// frame stops decoding.
void DecodeBlockStream(const uint8_t* p, size_t n, MoveSink& sink) {
  using namespace blockwire;
  auto be16 = [&](size_t at) { return static_cast<unsigned>(p[at] << 8 | p[at + 1]); };
  size_t i = 0;
  size_t unknownEnd = SIZE_MAX;
  int paramSum = -1;     // announced by the last command header
  size_t blockLength = 0;  // announced by the last data header
  uint8_t blockSum = 0;
  std::vector<Point> points;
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
        // A command header cancels any announced data block, so a data block needs its own data
        // header.
        blockLength = 0;
      } else {
        blockSum = p[i + 4];
        if (!ReadDataHeader(p + i, &blockLength)) {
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
      // A bad checksum or head is reported, but the points still reach the sink. Points with an
      // unknown command move too, drawing only on kPenDown.
      if (Sum(b, blockLength) != blockSum) sink.Fault(i, "bad checksum");
      uint8_t finalByte = 0;
      if (!ReadDataBlock(b, blockLength, &points, &finalByte)) sink.Fault(i, "bad length");
      for (size_t k = 0; k < points.size(); ++k) {
        const Point& pt = points[k];
        if (pt.command != kPenUp && pt.command != kPenDown && pt.command != kBlockJoin)
          sink.Fault(i + kBlockHeadSize + kPointSize * k, "unknown command");
        sink.MoveTo(pt.x, pt.y, pt.command == kPenDown);
      }
      if (finalByte == 1) sink.PlotEnd();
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
    // unknownEnd is the position after the last unknown byte, so a run of unknown bytes gives one
    // fault at its start.
    if (unknownEnd != i) sink.Fault(i, "unknown command");
    unknownEnd = ++i;
  }
}

}  // namespace dialects
