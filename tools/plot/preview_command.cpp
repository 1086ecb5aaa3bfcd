/*
 * Adds the preview subcommand and runs it. Its options go into a JobPreviewRequest. An optional
 * profile is located and its cut and travel speeds are read into the request. PreviewJob then
 * draws the picture. The caption lines, any stream faults and the picture's name go to stdout;
 * errors go to stderr with exit code 1.
 */
#include "tools/plot/preview_command.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <iterator>

#include "import/import.h"
#include "import/profile_speeds.h"
#include "preview/job_preview.h"
#include "tools/common/job_options.h"

CLI::App* AddPreviewCommand(CLI::App* app, PreviewCommandArgs* args) {
  CLI::App* command = app->add_subcommand(
      "preview", "Draw what the cutter will get for a job: its stream through the engine, read back");
  command->add_option("JOB.plt", args->in, "plot data file")->required();
  command->add_option("-o,--output", args->out, "picture to write: .png or .svg")->required();
  command->add_option("--profile", args->profile,
                      "device profile whose speed.cut and speed.travel (mm/s) time the knife");
  command->add_option("--baud", args->baud, "serial port rate, to time the line (bits per second)")
      ->check(CLI::Range(50L, 4000000L));
  command->add_option("--size", args->size, "pixels on the longer side of a PNG (default 1600)")
      ->check(CLI::Range(200, 20000));
  return command;
}

int RunPreviewCommand(const PreviewCommandArgs& args) {
  preview::JobPreviewRequest request;
  request.plotFile = args.in;
  request.pictureFile = args.out;
  request.baud = args.baud;
  request.maxSide = args.size;
  // Without --profile the request keeps its own speed values.
  if (!args.profile.empty()) {
    const std::string file = tooloptions::FindProfile(args.profile);
    if (file.empty()) {
      std::cerr << "bladerun-plot: no profile " << args.profile << " (looked in "
                << tooloptions::ProfileSearchText() << ")\n";
      return 1;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    // A file that failed to open has failbit without eofbit, so it is caught here; reading through
    // istreambuf_iterator sets neither on the stream, so a readable file passes.
    if (!in.good() && !in.eof()) {
      std::cerr << "bladerun-plot: " << file << ": cannot be read\n";
      return 1;
    }
    if (!svgimport::ReadProfileSpeeds(text, &request.cutSpeedMmS, &request.travelSpeedMmS, &error)) {
      std::cerr << "bladerun-plot: " << file << ": " << error << "\n";
      return 1;
    }
  }
  preview::JobPreview result;
  std::string error;
  if (!preview::PreviewJob(request, &result, &error)) {
    std::cerr << "bladerun-plot: " << error << "\n";
    return 1;
  }
  for (const std::string& line : result.caption) std::cout << line << "\n";
  for (const std::string& fault : result.faults) std::cout << "stream fault: " << fault << "\n";
  std::cout << "picture: " << args.out << "\n";
  return 0;
}
