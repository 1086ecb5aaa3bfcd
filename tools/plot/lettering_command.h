// bladerun-plot lettering: a text set in an installed font as a job.
//
//   bladerun-plot lettering --text "OPEN 7 DAYS" --font "DejaVu Sans:bold" --height 50mm
//                           [--width 800mm] [--line-gap 20mm] [--align center]
//                           -o JOB.plt --profile PROFILE
//                           [job options as import: --copies N, --mirror, --panels auto, ...]
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "tools/common/job_options.h"
#include "tools/lettering_cli.h"

struct LetteringCommand {
  CLI::App* command = nullptr;
  LetteringArgs args;
  tooloptions::JobOptionValues job;
  bool fit = false;  // taken for the import's sake: lettering always starts at the media's origin
  std::string out, profile;
};

// Adds the subcommand "lettering" to the tool.
void AddLetteringCommand(CLI::App* app, LetteringCommand* lettering);
// Writes the job. Exit codes as import: 0 written, 1 failed, 3 nothing to cut.
int RunLettering(const LetteringCommand& lettering);
