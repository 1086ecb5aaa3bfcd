// Family 8's frames: written, and read back from a recorded stream.
#include "dialects/frame_wire.h"

#include <cstdlib>
#include <cstring>

#include "dialects/decode_sink.h"

namespace framewire {
namespace {
// Writes the low 16 bits high byte first. For example, dx = -1 is cast to 0xFFFFFFFF and written
// as FF FF, which ReadCommands reads back through int16_t as -1.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
// Reassembles four big-endian bytes and reinterprets them as signed, so 0xFFFFFFFF comes back as
// -1.
int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
                              p[3]);
}
}  // namespace

void EncodeStatusRequest(uint8_t sequence, uint8_t out[kStatusSize]) {
  out[0] = sequence;
  out[1] = kStatus;
  out[2] = Sum(out, 2);
}

// The memset leaves byte 3 (the length's high byte), byte 5 and bytes 11..18 at zero. Byte 2 is
// 20, so the frame reads as 22 bytes, and the sum covers bytes 0..20.
void EncodeSetUp(uint8_t sequence, uint8_t statusMode, uint8_t speed, uint8_t out[kSetUpSize]) {
  std::memset(out, 0, kSetUpSize);
  out[0] = sequence;
  out[1] = kData;
  out[2] = kSetUpSize - 2;
  out[4] = kSetUpTag;
  out[6] = 0x41;
  out[7] = statusMode;
  out[8] = 0x42;
  out[9] = speed;
  out[10] = 0x43;
  // 11..18: zero
  out[19] = 0x40;
  out[20] = 0x04;
  out[21] = Sum(out, 21);
}

// The value occupies bytes 5..8, big-endian. The length byte 14 plus 2 gives the 16 bytes, and the
// sum at byte 15 covers bytes 0..14.
void EncodeParameter(uint8_t sequence, int32_t value, uint8_t out[kParameterSize]) {
  std::memset(out, 0, kParameterSize);
  out[0] = sequence;
  out[1] = kData;
  out[2] = kParameterSize - 2;
  out[4] = kParameterTag;
  Put32(out + 5, static_cast<uint32_t>(value));
  // 9..12: zero
  out[13] = 0x40;
  out[14] = 0x04;
  out[15] = Sum(out, 15);
}

// There is no memset here, so byte 3 (the length's high byte) is set explicitly. The length is 4,
// giving a 6-byte frame with its sum at byte 5.
void EncodeEnd(uint8_t sequence, uint8_t out[kEndSize]) {
  out[0] = sequence;
  out[1] = kData;
  out[2] = kEndSize - 2;
  out[3] = 0x00;
  out[4] = kEndTag;
  out[5] = Sum(out, 5);
}

size_t AppendAbsolute(uint8_t* frame, size_t length, char command, int32_t x, int32_t y) {
  frame[length] = static_cast<uint8_t>(command);
  Put32(frame + length + 1, static_cast<uint32_t>(x));
  Put32(frame + length + 5, static_cast<uint32_t>(y));
  return length + kLongCommand;
}

// The differences are taken in 64 bits so that far-apart int32 positions cannot overflow. Only 'D'
// is shortened, and only when both |dx| and |dy| are at most 32766. For example, from lastX 100 to
// x 200 the step is 'E' with dx 00 64.
size_t AppendCommand(uint8_t* frame, size_t length, char command, int32_t x, int32_t y,
                     int32_t lastX, int32_t lastY) {
  const int64_t dx = static_cast<int64_t>(x) - lastX;
  const int64_t dy = static_cast<int64_t>(y) - lastY;
  if (command != kDraw || std::llabs(dx) >= 32767 || std::llabs(dy) >= 32767)
    return AppendAbsolute(frame, length, command, x, y);
  frame[length] = kDrawStep;
  Put16(frame + length + 1, static_cast<uint32_t>(dx));
  Put16(frame + length + 3, static_cast<uint32_t>(dy));
  return length + kShortCommand;
}

// The length field is length - 1, which is the sealed frame's size (length + 1) minus 2, matching
// the decoder's field + 2. For example, a head of 4 plus one 9-byte command gives length 13, a
// field of 12, the sum at byte 13, and 14 bytes returned.
size_t SealDataFrame(uint8_t* frame, size_t length, uint8_t sequence) {
  frame[1] = kData;
  frame[2] = static_cast<uint8_t>((length - 1) & 0xFF);  // little-endian here
  frame[3] = static_cast<uint8_t>((length - 1) >> 8);
  frame[0] = sequence;
  frame[length] = Sum(frame, length);
  return length + 1;
}

// The frame needs at least the head plus the sum byte. The loop stops before the sum at total - 1.
bool ReadCommands(const uint8_t* f, size_t total, int32_t* lastX, int32_t* lastY,
                  const std::function<void(char command, int32_t x, int32_t y)>& each) {
  if (total < kHeadSize + 1) return false;
  size_t q = kHeadSize;
  while (q < total - 1) {
    const char c = static_cast<char>(f[q]);
    // Any byte other than 'E' is read as a 9-byte absolute command, unknown ones included; the
    // caller decides whether the byte is known.
    if (c == kDrawStep) {
      if (q + kShortCommand > total - 1) break;
      *lastX += static_cast<int16_t>(f[q + 1] << 8 | f[q + 2]);
      *lastY += static_cast<int16_t>(f[q + 3] << 8 | f[q + 4]);
      q += kShortCommand;
    } else {
      if (q + kLongCommand > total - 1) break;
      *lastX = Get32(f + q + 1);
      *lastY = Get32(f + q + 5);
      q += kLongCommand;
    }
    each(c, *lastX, *lastY);
  }
  // True only when the last command ends exactly at the sum byte.
  return q == total - 1;
}

}  // namespace framewire

namespace dialects {

void DecodeFrameStream(const uint8_t* p, size_t n, MoveSink& sink) {
  using namespace framewire;
  size_t i = 0;
  // Holds the position just after the last byte skipped as unknown, so a run of such bytes gives
  // one fault at its start. SIZE_MAX lets the first one fault.
  size_t unknownEnd = SIZE_MAX;
  // -1 matches no byte, so the first frame never counts as repeated.
  int lastSequence = -1;
  // Where the short steps count from: the last position written, as the
  // sender keeps it (its x starts again from 0 after a plot's end).
  int32_t lastX = 0, lastY = 0;
  // Consecutive frames, status requests and data frames alike, should alternate between 0x01 and
  // 0x81. The same byte twice in a row is reported.
  auto sequence = [&](size_t at) {
    if (p[at] == lastSequence) sink.Fault(at, "repeated sequence");
    lastSequence = p[at];
  };
  while (i < n) {
    const size_t left = n - i;
    const uint8_t b = p[i];
    // A lone acknowledgement byte is counted as a command and consumed.
    if (b == kAck) {
      sink.Command();
      ++i;
      continue;
    }
    if ((b == 0x01 || b == 0x81) && left >= 2 && p[i + 1] == kStatus) {
      // A frame cut short by the stream's end stops decoding, since no complete frame can follow
      // it.
      if (left < kStatusSize) {
        sink.Fault(i, "truncated frame");
        return;
      }
      sequence(i);
      if (p[i + 2] != Sum(p + i, 2)) sink.Fault(i, "bad checksum");
      sink.Command();
      i += kStatusSize;
      continue;
    }
    if ((b == 0x01 || b == 0x81) && left >= 2 && p[i + 1] == kData) {
      if (left < kHeadSize) {
        sink.Fault(i, "truncated frame");
        return;
      }
      // The little-endian length field plus 2 gives the whole frame, head and sum included.
      const size_t total = static_cast<size_t>(p[i + 2] | p[i + 3] << 8) + 2;
      // The length cannot be trusted, so only the first byte is skipped. Setting unknownEnd keeps
      // the next byte from adding its own unknown-command fault.
      if (total < kEndSize || total > kMaxFrameSize) {
        sink.Fault(i, "bad length");
        unknownEnd = ++i;
        continue;
      }
      if (left < total) {
        sink.Fault(i, "truncated frame");
        return;
      }
      const uint8_t* f = p + i;
      sequence(i);
      sink.Command();
      if (f[total - 1] != Sum(f, total - 1)) {
        // A damaged frame is not taken; the sender sends it again.
        sink.Fault(i, "bad checksum");
        i += total;
        continue;
      }
      // The fixed frames are recognised by both their size and the tag at byte 4. Any other data
      // frame is read as commands.
      if (total == kSetUpSize && f[4] == kSetUpTag) {
        sink.PlotStart();
      } else if (total == kParameterSize && f[4] == kParameterTag) {
        // The feed after a plot: no move of the knife.
      } else if (total == kEndSize && f[4] == kEndTag) {
        // Only x restarts from 0 after an end frame, as the sender's x does; y carries on.
        sink.PlotEnd();
        lastX = 0;
      } else {
        bool unknown = false;
        // Every command becomes a move, and any command other than 'D' or 'E', unknown ones
        // included, is taken as a travel.
        const bool whole = ReadCommands(f, total, &lastX, &lastY, [&](char c, int32_t x, int32_t y) {
          unknown = unknown || (c != kMove && c != kDraw && c != kDrawStep);
          sink.MoveTo(x, y, c == kDraw || c == kDrawStep);
        });
        if (unknown) sink.Fault(i, "unknown command");
        if (!whole) sink.Fault(i, "truncated frame");
      }
      i += total;
      continue;
    }
    // A byte that starts no frame is reported once per run of such bytes.
    if (unknownEnd != i) sink.Fault(i, "unknown command");
    unknownEnd = ++i;
  }
}

}  // namespace dialects
