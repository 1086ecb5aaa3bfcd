// What differs between the device dialects on the engine's side: how a move
// is sent, how the device starts and how a plot on the roll ends. One entry
// per dialect, chosen from the job's deviceFamily; the families that share
// the text command (0, 1, 3, 4) share one move with their differences as data.
// Private to engine/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/moves.h"
#include "records/device_family.h"

struct PlotBox;

// One move on its way to the device.
struct MoveCommand {
  char pen;             // 'U' or 'D'
  double x, y;          // target as given (data units)
  double u, v;          // target after the axis swap
  double fromU, fromV;  // current position in the same frame as (u, v)
  const char* word;     // command word of the text dialects (never null)
  size_t wordSize;      // its field width
  int32_t z;            // family 9 command
  bool penWasDown;      // penDownSent before this move's word was picked
  char xText[kCoordinateTextSize];
  char yText[kCoordinateTextSize];
};

// How the command word is picked.
enum class WordRule {
  kEveryMove,    // pen-up word, or pen-down word (curve pen-down while set)
  kPenDownOnce,  // pen-down word only on the first pen-down move after a pen-up move
  kRotary,       // rgUp / rgDown
};

// How a plot on the roll (sheet mode 0) ends.
enum class RollEnd {
  kFeedMove,        // pen-up move to the feed length, with option IN a cut across
  kCutOrTemplate,   // family 3: cut between plots, or the feed command from the template
  kPageFeed,        // "!PG n;"
  kBlockHandshake,  // the last block of the plot
  kFrameHandshake,  // the last frame and the plot end exchange
  kNothing,         // the device feeds by itself
};

struct EngineDialect {
  WordRule words;
  bool formatsTexts;            // the move needs the coordinate texts
  int (*send)(MoveCommand& m);  // 1, or 0 when the output failed or was stopped
  // After deviceScale is set, with the plot's extent; 1 go on, 0 end the job.
  int (*start)(const PlotBox& extent);
  RollEnd rollEnd;
  bool cutsBetweenSheets;  // family 3's cut also between single sheets
};

const EngineDialect& DialectOf(DeviceFamily family);

// ---- shared by moves.cpp and device_start.cpp ----

// Builds a line in lineBuffer from texts taken up to their field widths; the
// line is cut at the buffer's end, never written past it.
class LineBuilder {
 public:
  LineBuilder();
  LineBuilder& Add(const char* text, size_t fieldSize);
  LineBuilder& Add(const char* text);
  // Terminates the line and sends it with lineFeed. True when it was sent.
  bool Send();

 private:
  char* p_;
  char* end_;
};

// The end of a move line: the terminator, or in 3D mode the tail of the pen.
const char* MoveLineEnd(char pen, size_t* fieldSize);
