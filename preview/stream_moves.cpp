#include "preview/stream_moves.h"

#include "dialects/decode.h"

namespace preview {

bool ReadBackStream(const Recording& recording, Picture* picture, std::vector<std::string>* faults,
                    std::string* error) {
  if (recording.bytes.empty()) {
    *error = "the engine wrote nothing for this job";
    return false;
  }
  const dialects::DecodedStream stream = dialects::DecodeStream(
      recording.dialect, reinterpret_cast<const uint8_t*>(recording.bytes.data()), recording.bytes.size());
  picture->strokes.clear();
  picture->strokes.reserve(stream.moves.size());
  for (const dialects::DecodedMove& m : stream.moves)
    picture->strokes.push_back(Stroke{m.down, m.x0, m.y0, m.x1, m.y1, m.plot});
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
  picture->commands = stream.commands;
  picture->bytes = static_cast<long>(recording.bytes.size());
  for (const dialects::StreamFault& fault : stream.faults)
    faults->push_back("at byte " + std::to_string(fault.offset) + ": " + fault.what);
  return true;
}

}  // namespace preview
