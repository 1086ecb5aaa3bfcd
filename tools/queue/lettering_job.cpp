// bladerun-queue add --text: the job file of a lettering.
#include "tools/queue/lettering_job.h"

#include <cstdio>

#include "import/lettering.h"

namespace {
// 1 and 2 match queuetool's failed and usage codes; 3 means the text gave nothing to cut.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNothingToCut = 3;
}  // namespace

CLI::Option* AddLetteringJobOptions(CLI::App* add, CLI::Option* svg, CLI::Option* data, LetteringArgs* args,
                                   tooloptions::JobOptionValues* job) {
  CLI::Option* text =
      add->add_option("--text", args->text, "lettering to set and queue (\\n starts a new line); the profile is --profile or the setup's");
  // --text cannot be combined with the svg or data options, so a job has one source.
  text->excludes(svg)->excludes(data);
  AddLetteringOptions(add, text, args);
  FitJobOptionsToLettering(add, job, true);
  return text;
}

int WriteLetteringJob(const LetteringArgs& args, const tooloptions::JobOptionValues& job,
                      const std::string& profile, const std::string& jobFile) {
  svgimport::LetteringOptions options;
  svgimport::JobSettings settings;
  std::string error;
  // The options are checked before the job file, so a bad option exits with usage even when no
  // file was claimed.
  if (!ReadLetteringArgs(args, job, &options, &settings, &error)) {
    std::fprintf(stderr, "bladerun-queue: %s\n", error.c_str());
    return kExitUsage;
  }
  if (jobFile.empty()) {
    std::fprintf(stderr, "bladerun-queue: no place for the job in the jobs folder of the Windows directory\n");
    return kExitFailed;
  }
  svgimport::ImportReport report;
  const int result = svgimport::WriteLettering(options, settings, profile, jobFile, &report);
  // Notes are printed whatever the result.
  for (const std::string& note : report.notes) std::fprintf(stderr, "bladerun-queue: %s\n", note.c_str());
  if (result == svgimport::kImportDone) return 0;
  if (result == svgimport::kImportNothing) {
    std::fprintf(stderr, "bladerun-queue: nothing to cut: the text has no letter with an outline; no job queued\n");
    return kExitNothingToCut;
  }
  std::fprintf(stderr, "bladerun-queue: %s; no job queued\n", report.error.c_str());
  // A settings error counts as usage (2); any other failure exits with 1.
  return result == svgimport::kImportSettings ? kExitUsage : kExitFailed;
}
