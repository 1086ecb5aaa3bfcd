// A preview of one job: its plot data file through the real engine into a
// recording, the recording read back by the decoder of its dialect, the
// moves drawn into a picture with the job's figures.
#pragma once

#include <string>
#include <vector>

#include "preview/preview.h"

namespace preview {

struct JobPreviewRequest {
  std::string plotFile;       // the job's plot data file
  std::string pictureFile;    // .png or .svg
  std::string title;          // first caption line; empty: the plot file's name
  double cutSpeedMmS = 0;     // the profile's knife speeds; 0: unknown
  double travelSpeedMmS = 0;
  long baud = 0;              // the serial port's rate; 0: not a serial port
  int maxSide = 1600;         // pixels on the longer side of a PNG
};

struct JobPreview {
  Figures figures;
  std::vector<std::string> caption;
  std::vector<std::string> faults;  // what the decoder found wrong in the stream
  long bytes = 0;
  long commands = 0;
  int family = -1;
};

// Records, decodes and draws the job. False with *error when the job could
// not be recorded, its stream not read back, or the picture not written.
bool PreviewJob(const JobPreviewRequest& request, JobPreview* result, std::string* error);

}  // namespace preview
