// bladerun-plot preview: a picture of what the cutter will get for a job.
#pragma once

#include <string>

namespace CLI {
class App;
}

struct PreviewCommandArgs {
  std::string in, out;
  std::string profile;  // for the knife speeds of the time estimate
  long baud = 0;        // serial rate for the line time; 0: not serial
  int size = 1600;      // pixels on the longer side of a PNG
};

CLI::App* AddPreviewCommand(CLI::App* app, PreviewCommandArgs* args);

// Renders the picture and prints its caption. Returns the exit code:
// 0 written, 1 failed.
int RunPreviewCommand(const PreviewCommandArgs& args);
