// Any bytes as a drawing: the importer answers with a result code and never
// crashes, hangs or leaves paths behind on failure. The first byte picks the
// options (a layer filter, the fit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  svgimport::ImportOptions options;
  if (size > 0) {
    options.fit = data[0] & 1;
    if (data[0] & 2) options.layers.push_back("Cut");
    ++data;
    --size;
  }
  std::vector<plottext::PathImage> paths;
  svgimport::ImportReport report;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int result = svgimport::ImportSvgText(text, "fuzz.svg", options, &paths, &report);
  if (result != svgimport::kImportDone && !paths.empty()) std::abort();
  if (result == svgimport::kImportDone && paths.empty()) std::abort();
  if (result < 0 && report.error.empty()) std::abort();
  for (const plottext::PathImage& p : paths)
    if (p.points.empty() || p.points.size() > 65535 || p.points[0].kind != 'M') std::abort();
  return 0;
}
