#include "preview/stream_moves.h"

#include <algorithm>
#include <utility>

#include "dialects/decode.h"

namespace preview {
namespace {

struct Box {
  double left = 1e300, bottom = 1e300, right = -1e300, top = -1e300;
  bool empty() const { return left > right; }
};

// Plots that each start at the device's origin (copies, panels, passes cut
// one after another as the media moves on) would be drawn on top of each
// other: they are set side by side along x, in their order, 10 mm apart.
// Plots the device itself places apart are left where they are.
bool SpreadPlots(Picture* picture) {
  std::vector<Box> boxes;
  for (const Stroke& s : picture->strokes) {
    if (s.plot < 0) continue;
    if (static_cast<size_t>(s.plot) >= boxes.size()) boxes.resize(static_cast<size_t>(s.plot) + 1);
    Box& b = boxes[static_cast<size_t>(s.plot)];
    if (!s.down) continue;
    b.left = std::min({b.left, s.x0, s.x1});
    b.right = std::max({b.right, s.x0, s.x1});
    b.bottom = std::min({b.bottom, s.y0, s.y1});
    b.top = std::max({b.top, s.y0, s.y1});
  }
  bool overlap = false;
  for (size_t i = 0; i < boxes.size() && !overlap; ++i)
    for (size_t j = i + 1; j < boxes.size() && !overlap; ++j) {
      const Box &a = boxes[i], &b = boxes[j];
      overlap = !a.empty() && !b.empty() && a.left < b.right && b.left < a.right &&
                a.bottom < b.top && b.bottom < a.top;
    }
  if (!overlap) return false;
  const double gap = 10.0 / picture->mmPerUnit;
  std::vector<double> shift(boxes.size(), 0);
  double next = 0;
  bool first = true;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].empty()) continue;
    if (first) {
      next = boxes[i].right + gap;
      first = false;
      continue;
    }
    shift[i] = next - boxes[i].left;
    next = boxes[i].right + shift[i] + gap;
  }
  picture->plotShifts = shift;
  return true;
}

}  // namespace

bool ReadBackStream(const Recording& recording, Picture* picture, std::vector<std::string>* faults,
                    std::string* error) {
  if (recording.bytes.empty()) {
    *error = "the engine wrote nothing for this job";
    return false;
  }
  dialects::DecodedStream stream = dialects::DecodeStream(
      recording.dialect, reinterpret_cast<const uint8_t*>(recording.bytes.data()), recording.bytes.size());
  picture->strokes = std::move(stream.moves);
  // Without a scale the picture is still drawn, at one unit per step of
  // 0.025 mm, and the caption's lengths say so through the fault line.
  if (stream.unitsPerMm > 0) {
    picture->mmPerUnit = 1.0 / stream.unitsPerMm;
  } else {
    picture->mmPerUnit = 0.025;
    faults->push_back("the stream does not tell its scale: drawn at 0.025 mm per unit");
  }
  const int32_t media = recording.header.mediaWidth();
  picture->mediaWidthMm = media > 0 ? media / 100.0 : 0;
  if (SpreadPlots(picture))
    picture->notes.push_back("each plot starts at the origin as the media moves on: drawn side by side, "
                             "10 mm apart");
  picture->commands = stream.commands;
  picture->bytes = static_cast<long>(recording.bytes.size());
  for (const dialects::StreamFault& fault : stream.faults)
    faults->push_back("at byte " + std::to_string(fault.offset) + ": " + fault.what);
  return true;
}

}  // namespace preview
