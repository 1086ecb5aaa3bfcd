// bladerun-plot lettering: options in, a plot data file out (whole or not at all).
#include "tools/plot/lettering_command.h"

#include <iostream>

#include "import/lettering.h"

namespace {
constexpr int kExitFailed = 1;
constexpr int kExitNothingToCut = 3;
}  // namespace

void AddLetteringCommand(CLI::App* app, LetteringCommand* lettering) {
  CLI::App* command = app->add_subcommand("lettering", "Make a plot data file of a text set in a font");
  CLI::Option* text = command->add_option("--text", lettering->args.text,
                                          "the lettering; \\n starts a new line")->required();
  AddLetteringOptions(command, text, &lettering->args);
  command->add_option("-o,--output", lettering->out, "plot data file to write")->required();
  command->add_option("--profile", lettering->profile, "device profile (header lines of the text form)")
      ->required();
  lettering->command = command;
}

int RunLettering(const LetteringCommand& lettering) {
  svgimport::LetteringOptions options;
  std::string error;
  if (!ReadLetteringArgs(lettering.args, &options, &error)) {
    std::cerr << "bladerun-plot: " << error << "\n";
    return kExitFailed;
  }
  svgimport::ImportReport report;
  const int result = svgimport::WriteLettering(options, lettering.profile, lettering.out, &report);
  for (const std::string& note : report.notes) std::cerr << "bladerun-plot: " << note << "\n";
  if (result == svgimport::kImportDone) return 0;
  if (result == svgimport::kImportNothing) {
    std::cerr << "bladerun-plot: nothing to cut: the text has no letter with an outline; "
              << lettering.out << " was not written\n";
    return kExitNothingToCut;
  }
  std::cerr << "bladerun-plot: " << report.error << "\n";
  return kExitFailed;
}
