// The lettering options that bladerun-plot lettering and bladerun-queue add
// --text share: --font, --line-gap, --align. The size (--height of the
// capitals or --width) and the rest of the job (copies, mirror, frame,
// panels, ...) are the per-job options that drawings take
// (tools/common/job_options.h), registered by the command.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "import/lettering.h"
#include "tools/common/job_options.h"

struct LetteringArgs {
  std::string text;
  std::string font = "sans-serif";
  std::string lineGap;
  std::string align = "left";
};

// Adds the options beside `textOption` (which they need) to the command.
inline void AddLetteringOptions(CLI::App* command, CLI::Option* textOption, LetteringArgs* args) {
  command->add_option("--font", args->font,
                      "font, as fontconfig names it: \"DejaVu Sans:bold\", \"Liberation Serif:italic\"")
      ->needs(textOption);
  command->add_option("--line-gap", args->lineGap,
                      "clear space between lines, from baseline to the next capitals (default: the font's)")
      ->needs(textOption);
  command->add_option("--align", args->align, "lines left, center or right")
      ->check(CLI::IsMember({"left", "center", "right"}))
      ->needs(textOption);
}

// The per-job --height and --width say what they size in lettering. With
// `drawingsToo` the command also takes drawings, where they scale the cut;
// without, the options that only drawings take (--scale, --skip-text) are
// taken off the command.
inline void FitJobOptionsToLettering(CLI::App* command, tooloptions::JobOptionValues* job, bool drawingsToo) {
  const std::string height = "the height of the capitals: 50mm, 5cm, 2in (mm when bare)";
  const std::string width = "the width of the widest line instead: 500mm, 50cm, 20in (mm when bare)";
  if (drawingsToo) {
    job->height->description(job->height->get_description() + "; with --text: the capitals' height");
    job->width->description(job->width->get_description() + "; with --text: the widest line's width");
    return;
  }
  job->height->description(height);
  job->width->description(width);
  for (auto it = job->options.begin(); it != job->options.end();) {
    if ((*it)->check_lname("scale") || (*it)->check_lname("skip-text")) {
      command->remove_option(*it);
      it = job->options.erase(it);
    } else {
      ++it;
    }
  }
}

// The arguments as lettering options and job settings: "\n" in the text
// starts a new line ("\\" is a backslash); --height sets the capitals'
// height and --width the widest line's, one of them. False with a message
// when a length cannot be read or the options do not go together.
inline bool ReadLetteringArgs(const LetteringArgs& args, const tooloptions::JobOptionValues& job,
                              svgimport::LetteringOptions* options, svgimport::JobSettings* settings,
                              std::string* error) {
  options->text.clear();
  for (size_t i = 0; i < args.text.size(); ++i) {
    if (args.text[i] == '\\' && i + 1 < args.text.size() && args.text[i + 1] == 'n') {
      options->text += '\n';
      ++i;
    } else if (args.text[i] == '\\' && i + 1 < args.text.size() && args.text[i + 1] == '\\') {
      options->text += '\\';
      ++i;
    } else {
      options->text += args.text[i];
    }
  }
  options->font = args.font;
  if (job.settings.scale != 0) {
    *error = "--scale does not go with lettering: give its --height (of the capitals) or --width";
    return false;
  }
  if (job.skipText) {
    *error = "--skip-text goes with drawings (--svg), not with lettering";
    return false;
  }
  if (job.heightText.empty() == job.widthText.empty()) {
    *error = "give the lettering --height (of the capitals) or --width, one of them";
    return false;
  }
  // The job options read as for a drawing; their size is the lettering's.
  svgimport::ImportOptions read;
  if (!tooloptions::FinishJobOptions(job, &read, error)) return false;
  options->heightMm = read.job.heightMm;
  options->widthMm = read.job.widthMm;
  read.job.heightMm = read.job.widthMm = 0;
  *settings = read.job;
  options->lineGapMm = -1;
  if (!args.lineGap.empty() && !svgimport::ParseLengthMm(args.lineGap, &options->lineGapMm, true)) {
    *error = "--line-gap \"" + args.lineGap + "\" is not a length (10mm, 1cm)";
    return false;
  }
  options->align = args.align == "center" ? svgimport::kAlignCenter
                   : args.align == "right" ? svgimport::kAlignRight
                                           : svgimport::kAlignLeft;
  return true;
}
