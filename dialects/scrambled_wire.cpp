// Family 2's stream read back.
#include "dialects/scrambled_wire.h"

#include <cstring>

#include "dialects/decode_sink.h"

namespace dialects {

void DecodeScrambledStream(const StreamDialect& d, const uint8_t* p, size_t n, MoveSink& sink) {
  // The inverse comes from the stream dialect's own table, so a move reads back to the position it
  // was written from.
  const std::array<uint8_t, 256> inverse = scrambled::Inverse(d.scramble.data());
  // This is true only when at least size bytes remain and they match, so a comparison never reads
  // past n.
  auto at = [&](size_t i, const uint8_t* s, size_t size) {
    return n - i >= size && std::memcmp(p + i, s, size) == 0;
  };
  size_t i = 0;
  // A run of unknown bytes gets one fault: a fault is raised only when the byte does not directly
  // follow the previous unknown one.
  size_t unknownEnd = SIZE_MAX;
  bool lifted = false;
  while (i < n) {
    // The pen lift is tried before the end of the job because both begin with 0xA0 0x0D; in the
    // other order every lift would read as a job end followed by stray bytes.
    if (at(i, scrambled::kDeviceStart, sizeof scrambled::kDeviceStart)) {
      sink.PlotStart();
      sink.Command();
      i += sizeof scrambled::kDeviceStart;
    } else if (at(i, scrambled::kPenLift, sizeof scrambled::kPenLift)) {
      // A lift is not counted as a command; it only makes the next move a travel.
      lifted = true;
      i += sizeof scrambled::kPenLift;
    } else if (at(i, scrambled::kEndOfJob, sizeof scrambled::kEndOfJob)) {
      sink.PlotEnd();
      sink.Command();
      i += sizeof scrambled::kEndOfJob;
    } else if (p[i] == scrambled::kMoveTag) {
      if (n - i < scrambled::kMoveSize) {
        sink.Fault(i, "truncated frame");
        return;
      }
      int32_t x = 0, y = 0;
      scrambled::DecodeMove(p + i + 1, inverse, &x, &y);
      sink.MoveTo(x, y, !lifted);
      sink.Command();
      lifted = false;
      i += scrambled::kMoveSize;
    } else {
      if (unknownEnd != i) sink.Fault(i, "unknown command");
      unknownEnd = ++i;
      continue;
    }
    // A pen lift as the stream's last bytes has no move after it, so the fault points at the
    // lift's start.
    if (lifted && i >= n) sink.Fault(i - sizeof scrambled::kPenLift, "truncated frame");
  }
}

}  // namespace dialects
