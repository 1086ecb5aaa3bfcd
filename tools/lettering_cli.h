// The lettering options that bladerun-plot lettering and bladerun-queue add
// --text share: --font, --height or --width, --line-gap, --align.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "import/lettering.h"

struct LetteringArgs {
  std::string text;
  std::string font = "sans-serif";
  std::string height, width, lineGap;
  std::string align = "left";
};

// Adds the options beside `textOption` (which they need) to the command.
// Without `sizes` the command has --height and --width of its own already
// (the per-job sizes), and the caller hands their texts over.
inline void AddLetteringOptions(CLI::App* command, CLI::Option* textOption, LetteringArgs* args,
                                bool sizes = true) {
  command->add_option("--font", args->font,
                      "font, as fontconfig names it: \"DejaVu Sans:bold\", \"Liberation Serif:italic\"")
      ->needs(textOption);
  if (sizes) {
    CLI::Option* height =
        command->add_option("--height", args->height, "height of the capitals: 50mm, 5cm, 2in (mm when bare)")
            ->needs(textOption);
    CLI::Option* width = command->add_option("--width", args->width, "width of the widest line instead")
                             ->needs(textOption);
    height->excludes(width);
  }
  command->add_option("--line-gap", args->lineGap,
                      "clear space between lines, from baseline to the next capitals (default: the font's)")
      ->needs(textOption);
  command->add_option("--align", args->align, "lines left, center or right")
      ->check(CLI::IsMember({"left", "center", "right"}))
      ->needs(textOption);
}

// The arguments as lettering options: "\n" in the text starts a new line
// ("\\" is a backslash). False with a message when a length cannot be read.
inline bool ReadLetteringArgs(const LetteringArgs& args, svgimport::LetteringOptions* options,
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
  if (args.height.empty() == args.width.empty()) {
    *error = "give the lettering --height (of the capitals) or --width";
    return false;
  }
  if (!args.height.empty() && !svgimport::ParseLengthMm(args.height, &options->heightMm)) {
    *error = "--height \"" + args.height + "\" is not a length (50mm, 5cm, 2in)";
    return false;
  }
  if (!args.width.empty() && !svgimport::ParseLengthMm(args.width, &options->widthMm)) {
    *error = "--width \"" + args.width + "\" is not a length (500mm, 50cm, 20in)";
    return false;
  }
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
