// bladerun-plot lettering: a text set in an installed font as a job.
//
//   bladerun-plot lettering --text "OPEN 7 DAYS" --font "DejaVu Sans:bold" --height 50mm
//                           [--width 800mm] [--line-gap 20mm] [--align center]
//                           -o JOB.plt --profile PROFILE
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "tools/lettering_cli.h"

struct LetteringCommand {
  CLI::App* command = nullptr;
  LetteringArgs args;
  std::string out, profile;
};

// Adds the subcommand "lettering" to the tool.
void AddLetteringCommand(CLI::App* app, LetteringCommand* lettering);
// Writes the job. Exit codes as import: 0 written, 1 failed, 3 nothing to cut.
int RunLettering(const LetteringCommand& lettering);
