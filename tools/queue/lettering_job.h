// bladerun-queue add --text: lettering set in an installed font, written
// into the jobs folder and queued like an imported drawing, with the same
// per-job options (size, copies, mirror, frame, panels, ...).
//
//   bladerun-queue add --port COM1: --name sign --text "OPEN 7 DAYS" --font "DejaVu Sans:bold"
//                      --height 50mm [--width ...] [--line-gap ...] [--align ...] --profile PROFILE
//                      [job options: --copies N, --mirror, --weed-frame MM, --panels auto, ...]
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "tools/common/job_options.h"
#include "tools/lettering_cli.h"

// Adds --text and its options to the add command: --text excludes --svg and
// --data. --height, --width and the other job options are add's own (`job`);
// their help says what --height and --width mean for lettering.
CLI::Option* AddLetteringJobOptions(CLI::App* add, CLI::Option* svg, CLI::Option* data, LetteringArgs* args,
                                   tooloptions::JobOptionValues* job);

// Writes the lettering job to jobFile (empty: there is no place for it).
// Returns the tool's exit code: 0 written, 1 failed, 2 usage, 3 nothing to cut.
int WriteLetteringJob(const LetteringArgs& args, const tooloptions::JobOptionValues& job,
                      const std::string& profile, const std::string& jobFile);
