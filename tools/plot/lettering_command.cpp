// bladerun-plot lettering: options in, a plot data file out (whole or not at all).
#include "tools/plot/lettering_command.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "import/lettering.h"
#include "tools/plot/file_checks.h"

namespace {
// The same exit codes as import: 1 failed, 3 nothing to cut; import's code 4 is not returned here.
constexpr int kExitFailed = 1;
constexpr int kExitNothingToCut = 3;
}  // namespace

void AddLetteringCommand(CLI::App* app, LetteringCommand* lettering) {
  CLI::App* command = app->add_subcommand("lettering", "Make a plot data file of a text set in a font");
  CLI::Option* text = command->add_option("--text", lettering->args.text,
                                          "the lettering; \\n starts a new line")->required();
  AddLetteringOptions(command, text, &lettering->args);
  command->add_option("-o,--output", lettering->out, "plot data file to write")->required();
  command->add_option("--profile", lettering->profile, "device profile: an installed profile's name or a file")
      ->required();
  tooloptions::AddJobOptions(command, &lettering->job);
  FitJobOptionsToLettering(command, &lettering->job, false);
  command->add_flag("--fit", lettering->fit, "cut at the media's origin (lettering always starts there)");
  // Kept so main can test whether this subcommand was the one parsed.
  lettering->command = command;
}

int RunLettering(const LetteringCommand& lettering) {
  svgimport::LetteringOptions options;
  svgimport::JobSettings settings;
  std::string error;
  // Argument errors stop the run before the profile is looked up or any file is checked.
  if (!ReadLetteringArgs(lettering.args, lettering.job, &options, &settings, &error)) {
    std::cerr << "bladerun-plot: " << error << "\n";
    return kExitFailed;
  }
  // An empty path means no profile was found under the name given.
  const std::string profile = tooloptions::FindProfile(lettering.profile);
  if (profile.empty()) {
    std::cerr << "bladerun-plot: no profile \"" << lettering.profile << "\" (looked in "
              << tooloptions::ProfileSearchText() << ")\n";
    return kExitFailed;
  }
  std::string why;
  // The profile is the only input, so the output may not be the profile file itself.
  if (!plotfiles::InputIsRegular(profile, &why) || !plotfiles::OutputAllowed(lettering.out, {profile}, &why)) {
    std::cerr << "bladerun-plot: " << why << "\n";
    return kExitFailed;
  }
  svgimport::ImportReport report;
  // The file is written as "<out>.part<pid>" and renamed; a stop removes it.
  plotfiles::RemoveTempOnStop(lettering.out + ".part" + std::to_string(::getpid()));
  const int result = svgimport::WriteLettering(options, settings, profile, lettering.out, &report);
  // Cleared whatever the result, so a later stop cannot unlink a file that takes that name
  // afterwards.
  plotfiles::ClearTempOnStop();
  // Notes are printed before the outcome, on success as well as failure.
  for (const std::string& note : report.notes) std::cerr << "bladerun-plot: " << note << "\n";
  if (result == svgimport::kImportDone) return 0;
  if (result == svgimport::kImportNothing) {
    std::cerr << "bladerun-plot: nothing to cut: the text has no letter with an outline; "
              << lettering.out << " was not written\n";
    return kExitNothingToCut;
  }
  // Every other result, including one where content would be lost, ends with exit code 1.
  std::cerr << "bladerun-plot: " << report.error << "\n";
  return kExitFailed;
}
