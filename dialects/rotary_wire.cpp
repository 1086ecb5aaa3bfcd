// Family 9's stream read back: the records' angle and tenths turned back into
// the work's own units, the status polls and queries counted as commands.
#include "dialects/rotary_wire.h"

#include "dialects/decode_sink.h"

namespace dialects {

void DecodeRotaryStream(const StreamDialect& d, const uint8_t* p, size_t n, MoveSink& sink) {
  size_t i = 0;
  size_t unknownEnd = SIZE_MAX;
  while (i < n) {
    size_t used = 1;
    rotary::Record r;
    rotary::Item item = rotary::DecodeItem(p + i, n - i, &used, &r);
    // The stream ends here: an end-of-job record at the very end is whole.
    if (item == rotary::Item::kNeedMore) item = rotary::DecodeItem(p + i, n - i, &used, &r, true);
    if (item == rotary::Item::kUnknown && p[i] == rotary::kRecordTag && n - i < rotary::kRecordSize) {
      sink.Fault(i, "truncated frame");
      return;
    }
    switch (item) {
      case rotary::Item::kRecord: {
        const bool down = r.z == d.rgDown;
        if (!down && r.z != d.rgUp) sink.Fault(i, "unknown command");
        const double x = d.rgA != 0 ? r.a * d.rgA / 360.0 : r.a;
        sink.MoveTo(x, (r.b - d.rgOffset) / 10.0, down);
        break;
      }
      case rotary::Item::kQuery:
        // Asked at every device start.
        sink.PlotStart();
        break;
      case rotary::Item::kEndOfJob:
        sink.PlotEnd();
        break;
      case rotary::Item::kStatusPoll:
      case rotary::Item::kStartRecord:
      case rotary::Item::kEndMark:
        break;
      default:
        if (unknownEnd != i) sink.Fault(i, "unknown command");
        unknownEnd = i + used;
        i += used;
        continue;
    }
    sink.Command();
    i += used;
  }
}

}  // namespace dialects
