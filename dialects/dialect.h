// A device dialect: everything that differs from one device family to the
// next, from opening the port to closing it. Each group of families has one
// unit in this folder; one table maps a family to its unit, and the engine
// and the output channel call through it instead of testing the family.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/device_family.h"

struct PlotBox;

// A coordinate text: at most 19 characters and the terminator.
inline constexpr size_t kMoveTextSize = 20;

// One move on its way to the device.
struct MoveCommand {
  char pen;             // 'U' or 'D'
  double x, y;          // target as given (data units)
  double u, v;          // target after the axis swap
  double fromU, fromV;  // current position in the same frame as (u, v)
  const char* word;     // command word of the text dialects (never null)
  size_t wordSize;      // its field width
  int32_t z;            // rotary command
  bool penWasDown;      // penDownSent before this move's word was picked
  char xText[kMoveTextSize];
  char yText[kMoveTextSize];
};

// How the command word of a move is picked.
enum class WordRule {
  kEveryMove,    // pen-up word, or pen-down word (curve pen-down while set)
  kPenDownOnce,  // pen-down word only on the first pen-down move after a pen-up move
  kRotary,       // rgUp / rgDown
};

struct Dialect {
  const char* name;

  // ---- the port ----
  int (*makeBuffers)();      // at every opening; 0 when the memory cannot be had
  int (*configureSerial)();  // after the serial port opened; OpenOutput's result
  void (*closeSerial)();     // CloseOutput of a serial port
  void (*closeFile)();       // before a parallel port or file closes; null: nothing
  void (*release)();         // after every close; null: nothing to release
  int (*lineFeed)();         // null: the dialect does not send lines
  bool fiveByteFrames;       // lineFeed1 allowed
  bool countedFrames;        // lineFeed2 allowed
  bool serialOnly;           // refuses parallel ports and files
  // Moves go through the serial output buffer (not a protocol of its own), so
  // what waits there is sent before the user is asked or the job ends.
  bool usesSerialBuffer;

  // ---- the plot ----
  WordRule words;
  bool formatsTexts;            // the move needs the coordinate texts
  int (*move)(MoveCommand& m);  // 1, or 0 when the output failed or was stopped
  // After deviceScale is set, with the plot's extent; 1 go on, 0 end the job.
  int (*start)(const PlotBox& extent);
  // The end of a plot on the roll, with the feed length in data units.
  // Returns 1, or 0 when sending failed.
  int (*endOnRoll)(int64_t feed);
  bool feedsOnRoll;  // false: the device feeds by itself, the pen state stays
  // The end of a plot on a single sheet (keepPosition: the operating mode
  // carries on from where the knife is). Returns 1, or 0 when sending failed.
  int (*endOnSheet)(int64_t feed, bool keepPosition);

  // ---- the job ----
  int (*endJob)();  // the end-of-job command; 1, or 0 when writing failed
  // The device cuts the media between plots: copies keep their sheet mode,
  // and a strip cut after each plot keeps its place along the roll.
  bool cutsMedia;
  // The work is scaled to the height of the roll before it is laid out.
  bool fitsRollHeight;
  // A stopped job finishes its command and lifts the knife (the protocols
  // with blocks of their own end on those blocks instead).
  bool liftsAfterStop;
};

// The unit of a family (numbers outside the known ones: the plain text dialect).
const Dialect& DialectOf(DeviceFamily family);
// The unit of the job's family.
const Dialect& JobDialect();

// ---- the tangential knife (family 6) ----

// Direction of (x1,y1)->(x2,y2) in radians (0 for a zero vector).
double MoveDirection(double x1, double y1, double x2, double y2);
// The turn from the previous direction in 1/400 steps (-200..200); updates
// the HandshakeRecord's knifeAngle.
int32_t TrackKnifeAngle(double angle);

// ---- move frames of the text channel ----

// Family 5: the 5-byte move frame (command, then x and y as 16-bit
// sign-magnitude, high byte first) in lineBuffer for lineFeed1. x and y are
// clamped to +-32767.
void BinaryMoveFrame(int32_t x, int32_t y, const char* command);
// Family 2: builds the scrambled move frame in lineBuffer (with the pen lift
// before a pen-up move) and sends it with lineFeed2. Returns 1, or 0 on failure.
int PlotterFrame(int x, int y, char pen);
