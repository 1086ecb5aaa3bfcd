// Lettering speed: glyphs per second (items/s) for an A4 page of text, 60
// lines of 80 characters in three fonts, imported as a drawing, and for the
// same text set from the command line. Fonts come from the machine's
// configuration (FONTCONFIG_FILE=tests/lettering_fixtures/fonts.conf for the
// test fonts alone).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "import/import.h"
#include "import/lettering.h"

namespace {

constexpr int kLines = 60;
constexpr int kColumns = 80;

// Each line starts at word index `line`, so every line is shifted by one word. Words are appended,
// each with a trailing space, until there are at least 80 characters, and the result is cut to
// exactly 80.
std::string LineText(int line) {
  static const char* const kWords[] = {"Sign", "shop", "OPEN", "daily", "Waffle", "AVATAR", "to", "office",
                                       "7", "DAYS", "quality", "lettering"};
  std::string text;
  for (int w = line; static_cast<int>(text.size()) < kColumns; ++w) text += std::string(kWords[w % 12]) + " ";
  return text.substr(0, kColumns);
}

// Only non-space characters are counted, over all 60 lines. Both benchmarks set the same text, so
// their items/s figures compare directly.
int Glyphs() {
  int n = 0;
  for (int l = 0; l < kLines; ++l)
    for (char c : LineText(l)) n += c != ' ';
  return n;
}

void BM_LetteringPageOfSvgText(benchmark::State& state) {
  static const char* const kFonts[] = {"DejaVu Sans", "Liberation Serif", "Liberation Sans"};
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='210mm' height='297mm' viewBox='0 0 210 297'>\n";
  for (int l = 0; l < kLines; ++l)
    svg += "<text x='5' y='" + std::to_string(8 + l * 4.8) + "' font-family='" + kFonts[l % 3] +
           "' font-size='4'>" + LineText(l) + "</text>\n";
  svg += "</svg>\n";
  std::vector<plottext::PathImage> paths;
  svgimport::ImportReport report;
  for (auto _ : state) {
    // paths and report are reused between iterations.
    if (svgimport::ImportSvgText(svg, "page.svg", {}, &paths, &report) != svgimport::kImportDone)
      state.SkipWithError(report.error.c_str());
    benchmark::DoNotOptimize(paths.data());
  }
  state.SetItemsProcessed(state.iterations() * Glyphs());
}
BENCHMARK(BM_LetteringPageOfSvgText)->Unit(benchmark::kMillisecond);

void BM_LetteringFromTheCommandLine(benchmark::State& state) {
  // Here there is one font and one 4 mm height for all 60 lines, which are joined with newlines.
  svgimport::LetteringOptions options;
  options.font = "DejaVu Sans:bold";
  options.heightMm = 4;
  for (int l = 0; l < kLines; ++l) options.text += LineText(l) + "\n";
  std::vector<plottext::PathImage> paths;
  svgimport::ImportReport report;
  for (auto _ : state) {
    if (svgimport::SetLettering(options, &paths, &report) != svgimport::kImportDone)
      state.SkipWithError(report.error.c_str());
    benchmark::DoNotOptimize(paths.data());
  }
  state.SetItemsProcessed(state.iterations() * Glyphs());
}
BENCHMARK(BM_LetteringFromTheCommandLine)->Unit(benchmark::kMillisecond);

}  // namespace
