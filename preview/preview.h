// Pictures of what a cutter will do: the moves read back from a device
// stream, drawn with cut moves (knife down) and travel (knife up) told apart,
// the cut order as a colour ramp, each plot's bounds, the media width, a
// scale bar and a caption with the job's figures. PNG or SVG, through cairo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialects/decode.h"

namespace preview {

// One straight move of the knife, in device units, in the order sent: the
// moves as the dialect's decoder reads them back.
using Stroke = dialects::DecodedMove;

struct Picture {
  std::vector<Stroke> strokes;
  double mmPerUnit = 0.025;   // millimetres per device unit
  double mediaWidthMm = 0;    // across the media (y); 0: unknown, not drawn
  std::string title;          // first caption line (job name, dialect)
  long commands = 0;          // device commands in the stream
  long bytes = 0;             // bytes of the stream
  double cutSpeedMmS = 0;     // knife speeds; 0: unknown
  double travelSpeedMmS = 0;
  long baud = 0;              // serial rate; 0: not a serial port
  std::vector<std::string> notes;  // further caption lines
  // Plots set side by side for the picture: each plot's shift along x in
  // device units (empty: drawn where the stream puts them). Lengths and the
  // plots' sizes are measured without it.
  std::vector<double> plotShifts;
  double ShiftOf(int plot) const {
    return plot >= 0 && static_cast<size_t>(plot) < plotShifts.size() ? plotShifts[static_cast<size_t>(plot)] : 0;
  }
};

// Figures of a picture, in millimetres and seconds.
struct Figures {
  double left = 0, bottom = 0, right = 0, top = 0;  // all moves' extent
  double cutMm = 0;
  double travelMm = 0;
  int plots = 0;
  double plotWidthMm = 0, plotHeightMm = 0;  // the largest plot's cut extent
  double cutWidthMm = 0, cutHeightMm = 0;    // all cuts' extent, as sent
  double knifeSeconds = -1;  // from the speeds; -1 when a speed is unknown
  double lineSeconds = -1;   // bytes at the port's rate; -1 when not serial
};

Figures Measure(const Picture& picture);

// The caption's lines: title, size, lengths, commands and bytes, and the
// estimated time with what bounds it.
std::vector<std::string> Caption(const Picture& picture, const Figures& figures);

// Draws the picture into a file: ".svg" makes an SVG, anything else a PNG
// of at most maxSide pixels on its longer side. False with *error when the
// file cannot be written.
bool Render(const Picture& picture, const std::string& path, int maxSide, std::string* error);

}  // namespace preview
