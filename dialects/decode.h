// Reading a device stream back: every byte the engine wrote for a job (all
// its plots, the device start and the job end) turned into straight moves in
// the device's own units, with the stream's figures and the faults found in
// it. Arcs are flattened into short straight moves. Used by bladerun-devsim,
// the preview and the tests, so that a wrong scale, a swapped axis, a lost
// frame or a bad number text shows as what the cutter would do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dialects {

// One straight move of the tool, in device units, in the order sent.
struct DecodedMove {
  bool down = false;  // cutting (knife down) or travelling
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int plot = 0;  // which plot (copy, pass, panel) of the job, from 0
};

// Something in the stream that no device of the dialect would take.
struct StreamFault {
  size_t offset = 0;  // where in the stream it begins
  std::string what;   // "bad checksum", "unknown command", "truncated frame", "bad number", ...
};

struct DecodedStream {
  std::vector<DecodedMove> moves;
  long commands = 0;  // commands, frames, records and blocks the stream holds
  long bytes = 0;     // bytes read
  int plots = 0;      // plots that hold a move
  // Device units per millimetre: from the dialect (the job's scale), or
  // from the stream where its format says it; 0 when nothing tells.
  double unitsPerMm = 0;
  std::vector<StreamFault> faults;
};

// What the decoder needs to know of a device beyond its family: the command
// words and texts of the text dialects (they come from the device
// description, not from the family), the byte substitution of family 2, the
// roll of family 9.
struct StreamDialect {
  int family = 0;  // 0..9

  // ---- the text dialects (families 0, 1, 3, 4, 6; family 5's texts) ----
  std::string penUp, penDown;       // command words
  std::string beforeX;              // between the word and the first number
  std::string separator;            // between numbers
  std::string terminator;           // after a command
  std::string curvePenDown;         // pen-down words of curves (option IC), may be empty
  std::string curvePenDown2;
  std::string absoluteMove;         // the move word of option AT; empty: not used
  bool threeD = false;              // moves end with the pen's tail instead of the terminator
  std::string upTail3D, downTail3D;
  bool relative = false;            // numbers are steps from the current position
  // Arc commands (option BH): mode 1, 3, 4, 6, 7, 8 or 9; 0 none.
  int arcMode = 0;
  std::string arcWord;              // modes 1, 3, 6, 7
  std::string arcWordCcw, arcWordCw;  // modes 8 and 9
  // Texts sent as they stand: the description at the start of every plot,
  // and the others (initialisation commands, option IC lines, end of job).
  std::vector<std::string> plotStart;
  std::vector<std::string> knownTexts;
  // Family 3's feed command: prefix, a whole number, suffix. Unused when
  // both are empty.
  std::string feedPrefix, feedSuffix;

  double unitsPerMm = 0;  // device units per millimetre; 0: unknown

  // ---- family 2 ----
  std::array<uint8_t, 256> scramble = IdentityTable();

  // ---- family 9: x is the roll's turn in degrees of a circumference rgA ----
  double rgA = 360;
  int32_t rgOffset = 0, rgUp = 0, rgDown = 1;

  static std::array<uint8_t, 256> IdentityTable() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return t;
  }
};

// Decodes a whole recorded stream. Never fails: what cannot be read is told
// in faults and skipped. Family 9 moves come back in data units (1/100 mm),
// its records' angle and tenths turned back through rgA and rgOffset; every
// other family in the units of its numbers.
DecodedStream DecodeStream(const StreamDialect& dialect, const uint8_t* data, size_t size);

// The dialect of the job the engine ran last, from what the run left in the
// global records: family, header texts, option values, the description text
// and the scale. Call it after ProcessJob and before the description text is
// released.
StreamDialect StreamDialectOfJob();

}  // namespace dialects
