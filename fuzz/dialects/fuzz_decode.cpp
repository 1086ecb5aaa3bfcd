// DecodeStream on arbitrary device streams: the first byte picks the family
// (and the arc form of the text dialects), the rest is the stream. Never a
// crash, every byte counted, every move finite and in a counted plot, every
// fault inside the stream.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "dialects/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int kArcModes[] = {0, 1, 3, 4, 6, 7, 8, 9};
  dialects::StreamDialect d;
  d.family = data[0] % 10;
  d.arcMode = kArcModes[(data[0] / 10) % 8];
  d.relative = (data[0] & 0x80) != 0;
  d.penUp = "PU";
  d.penDown = "PD";
  d.separator = ",";
  d.terminator = ";";
  d.arcWord = "AA";
  d.arcWordCcw = "G3";
  d.arcWordCw = "G2";
  d.absoluteMove = "PA";
  d.plotStart = {"IN;"};
  d.knownTexts = {"END;"};
  d.feedPrefix = "PG";
  d.feedSuffix = ";";
  d.rgA = 100;
  const dialects::DecodedStream s = dialects::DecodeStream(d, data + 1, size - 1);
  if (s.bytes != static_cast<long>(size - 1)) std::abort();
  for (const dialects::DecodedMove& m : s.moves) {
    if (!std::isfinite(m.x0) || !std::isfinite(m.y0) || !std::isfinite(m.x1) || !std::isfinite(m.y1))
      std::abort();
    if (m.plot < 0 || m.plot >= s.plots) std::abort();
  }
  for (const dialects::StreamFault& f : s.faults)
    if (f.offset > size - 1) std::abort();
  return 0;
}
