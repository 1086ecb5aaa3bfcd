// The text form and the byte codec: arbitrary input is parsed both as text
// and as a file; whatever parses must come back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "plotdata/plot_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plottext;
  std::string error;
  std::vector<std::string> warnings;

  PlotImage image;
  if (DecodePlotBytes(data, size, &image, &warnings, &error)) FormatPlotText(image, &warnings);

  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ParsePlotText(text, &image, &error)) return 0;
  // A header length of gigabytes is valid text but pads the file with that
  // many zeros; a few times the block shows everything a long chunk does.
  if (image.headerLength > (1 << 16)) return 0;
  std::vector<uint8_t> bytes;
  if (!EncodePlotBytes(image, &bytes, &error)) return 0;
  PlotImage decoded;
  if (!DecodePlotBytes(bytes.data(), bytes.size(), &decoded, &warnings, &error)) std::abort();
  const std::string formatted = FormatPlotText(decoded, nullptr);
  PlotImage again;
  std::vector<uint8_t> bytesAgain;
  if (!ParsePlotText(formatted, &again, &error) || !EncodePlotBytes(again, &bytesAgain, &error) ||
      bytesAgain != bytes)
    std::abort();
  return 0;
}
