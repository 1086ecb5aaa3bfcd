// The per-job options that bladerun-plot import and bladerun-queue add --svg
// share: registered on a command, then turned into the importer's options.
#pragma once

#include <string>
#include <vector>

#include "import/import.h"

namespace CLI {
class App;
class Option;
}

namespace tooloptions {

struct JobOptionValues {
  svgimport::JobSettings settings;
  std::string panels;      // "auto", "COLSxROWS" or empty
  bool skipText = false;   // queue even when text or images would not be cut
  // --width and --height as given ("600mm", "60cm", "24in"; bare: mm): the
  // size of a drawing here, of lettering where the command also takes text.
  std::string widthText, heightText;
  std::vector<CLI::Option*> options;  // as registered, for rules between options
  CLI::Option* width = nullptr;       // also in `options`
  CLI::Option* height = nullptr;
};

// Adds --copies, --gap, --across, --scale, --width, --height, --mirror,
// --rotate, --weed-frame, --weed-lines, --weed-margin, --wait,
// --media-width, --panels, --overlap and --skip-text to the command.
void AddJobOptions(CLI::App* command, JobOptionValues* values);

// Completes the importer's options from the parsed values. False with a
// message when they do not go together.
bool FinishJobOptions(const JobOptionValues& values, svgimport::ImportOptions* options,
                      std::string* error);

// The file of a device profile given by name or path: a path that names a
// file is taken as it is; a bare name (with or without ".profile") is looked
// up in the installed profiles (<prefix>/share/bladerun/profiles beside the
// program's bin folder), then in $BLADERUN_PROFILES, then in the source
// tree's profiles/ when the program runs from its build tree. Empty when
// none is found.
std::string FindProfile(const std::string& nameOrPath);

// Where FindProfile looks for names, in order (for messages).
std::string ProfileSearchText();

}  // namespace tooloptions
