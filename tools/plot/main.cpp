// bladerun-plot: turns the readable text form of a plot data file into the
// file (encode) and a file into the text (decode), and a drawing into a plot
// data file (import).
//
//   bladerun-plot encode IN.txt OUT.plt
//   bladerun-plot decode IN.plt          (text on stdout)
//   bladerun-plot import DRAWING.svg -o JOB.plt --profile PROFILE [--layer NAME]... [--fit]
//                        [job options: --copies N, --panels auto, ... (tools/common/job_options.h)]
//                        [--order cut|drawing]
//   bladerun-plot order JOB.plt -o OUT.plt [--roll|--sheets] [--band MM]
//   bladerun-plot lettering --text TEXT --height 50mm -o JOB.plt --profile PROFILE  (lettering_command.h)
//   bladerun-plot preview JOB.plt -o PICTURE.png|.svg [--profile P] [--baud N] (preview_command.h)
//
// Exit codes of import: 0 written, 1 failed (nothing written), 3 the drawing
// holds nothing that can be cut, 4 shown content would not be cut and
// --skip-text was not given (nothing written in either case).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "import/import.h"
#include "plotdata/plot_text.h"
#include "tools/common/job_options.h"
#include "tools/plot/file_checks.h"
#include "tools/plot/order_command.h"
#include "tools/plot/preview_command.h"
#include "tools/plot/lettering_command.h"

namespace {

bool ReadWhole(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void PrintWarnings(const std::string& path, const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) std::cerr << path << ": warning: " << w << "\n";
}

int Encode(const std::string& inPath, const std::string& outPath) {
  std::string why;
  if (!plotfiles::InputIsRegular(inPath, &why) || !plotfiles::OutputAllowed(outPath, {inPath}, &why)) {
    std::cerr << "bladerun-plot: " << why << "\n";
    return 1;
  }
  std::string text;
  if (!ReadWhole(inPath, &text)) {
    std::cerr << "bladerun-plot: cannot read " << inPath << "\n";
    return 1;
  }
  plottext::PlotImage image;
  std::string error;
  if (!plottext::ParsePlotText(text, &image, &error)) {
    std::cerr << inPath << ": " << error << "\n";
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (!plottext::EncodePlotBytes(image, &bytes, &error)) {
    std::cerr << inPath << ": " << error << "\n";
    return 1;
  }
  // Read back what was made, to report what the reader would trip over
  // (such as a DATA tag that its scan would miss).
  plottext::PlotImage check;
  std::vector<std::string> warnings;
  if (plottext::DecodePlotBytes(bytes.data(), bytes.size(), &check, &warnings, &error))
    PrintWarnings(outPath, warnings);
  if (!plotfiles::WriteReplacing(outPath, std::string(bytes.begin(), bytes.end()), &why)) {
    std::cerr << "bladerun-plot: " << why << "\n";
    return 1;
  }
  return 0;
}

int Decode(const std::string& inPath) {
  std::string bytes;
  if (!ReadWhole(inPath, &bytes)) {
    std::cerr << "bladerun-plot: cannot read " << inPath << "\n";
    return 1;
  }
  plottext::PlotImage image;
  std::vector<std::string> warnings;
  std::string error;
  if (!plottext::DecodePlotBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 &image, &warnings, &error)) {
    std::cerr << inPath << ": " << error << "\n";
    return 1;
  }
  const std::string text = plottext::FormatPlotText(image, &warnings);
  PrintWarnings(inPath, warnings);
  std::cout << text;
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "bladerun-plot: cannot write the text\n";
    return 1;
  }
  return 0;
}

constexpr int kExitNothingToCut = 3;
constexpr int kExitWouldLose = 4;

int Import(const std::string& svg, const std::string& out, const std::string& profileName,
           const std::vector<std::string>& layers, bool fit, const std::string& order,
           const tooloptions::JobOptionValues& job) {
  svgimport::ImportOptions options;
  std::string error;
  if (!tooloptions::FinishJobOptions(job, &options, &error)) {
    std::cerr << "bladerun-plot: " << error << "\n";
    return 1;
  }
  options.layers = layers;
  options.fit = fit;
  const std::string profile = tooloptions::FindProfile(profileName);
  if (profile.empty()) {
    std::cerr << "bladerun-plot: no profile \"" << profileName << "\" (looked in "
              << tooloptions::ProfileSearchText() << ")\n";
    return 1;
  }
  std::string why;
  if (!plotfiles::InputIsRegular(svg, &why) || !plotfiles::InputIsRegular(profile, &why) ||
      !plotfiles::OutputAllowed(out, {svg, profile}, &why)) {
    std::cerr << "bladerun-plot: " << why << "\n";
    return 1;
  }
  options.drawingOrder = order == "drawing";
  svgimport::ImportReport report;
  // The importer writes "<out>.part<pid>" and renames it; a stop removes it.
  plotfiles::RemoveTempOnStop(out + ".part" + std::to_string(::getpid()));
  const int result = svgimport::ImportDrawing(svg, profile, out, options, &report);
  plotfiles::ClearTempOnStop();
  for (const std::string& note : report.notes) std::cerr << note << "\n";
  if (result == svgimport::kImportDone) return 0;
  if (result == svgimport::kImportNothing) {
    std::cerr << svg << ": nothing to cut: the drawing holds no shown outlines; "
              << out << " was not written\n";
    return kExitNothingToCut;
  }
  std::cerr << report.error << "\n";
  return result == svgimport::kImportWouldLose ? kExitWouldLose : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Plot data files to and from their readable text form"};
  app.name("bladerun-plot");
  app.require_subcommand(1);

  std::string encodeIn, encodeOut, decodeIn;
  CLI::App* encode = app.add_subcommand("encode", "Make a plot data file from its text form");
  encode->add_option("IN.txt", encodeIn, "text form")->required();
  encode->add_option("OUT.plt", encodeOut, "plot data file to write")->required();
  CLI::App* decode = app.add_subcommand("decode", "Print a plot data file as text");
  decode->add_option("IN.plt", decodeIn, "plot data file")->required();

  std::string importIn, importOut, importProfile;
  std::vector<std::string> importLayers;
  bool importFit = false;
  CLI::App* import = app.add_subcommand("import", "Make a plot data file from an SVG drawing");
  import->add_option("DRAWING.svg", importIn, "SVG drawing")->required();
  import->add_option("-o,--output", importOut, "plot data file to write")->required();
  import->add_option("--profile", importProfile, "device profile: an installed profile's name or a file")
      ->required();
  import->add_option("--layer", importLayers, "cut only this layer (by its label; repeatable)");
  import->add_flag("--fit", importFit,
                   "cut at the media's origin instead of keeping the drawing's place on the page");
  tooloptions::JobOptionValues importJob;
  tooloptions::AddJobOptions(import, &importJob);
  std::string importOrder = "cut";
  import->add_option("--order", importOrder, "cut: inner shapes first, short travel (default); drawing: as drawn")
      ->check(CLI::IsMember({"cut", "drawing"}));
  OrderCommandArgs orderArgs;
  CLI::App* order = AddOrderCommand(&app, &orderArgs);

  LetteringCommand lettering;
  AddLetteringCommand(&app, &lettering);
  PreviewCommandArgs previewArgs;
  CLI::App* previewCommand = AddPreviewCommand(&app, &previewArgs);

  CLI11_PARSE(app, argc, argv);
  if (*lettering.command) return RunLettering(lettering);
  if (*encode) return Encode(encodeIn, encodeOut);
  if (*import)
    return Import(importIn, importOut, importProfile, importLayers, importFit, importOrder, importJob);
  if (*order) return RunOrderCommand(orderArgs);
  if (*previewCommand) return RunPreviewCommand(previewArgs);
  return Decode(decodeIn);
}
