// The text dialects (families 0, 1, 3, 4, 5 and 6, and the arc lines of
// option BH): how a move line, the page feed and family 5's five-byte move
// frame are written. The words, separator and terminator come from the
// device description, so every encoder takes them as texts. The decoder of
// these streams lives in text_wire.cpp beside the encoders (DecodeStream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textwire {

// A move: word, text before x, x, separator, y, and the end (the terminator,
// or in 3D mode the pen's tail).
std::string MoveLine(std::string_view word, std::string_view beforeX, std::string_view x,
                     std::string_view separator, std::string_view y, std::string_view end);

// Family 6: the knife's turn (in 1/400 of a full turn) before the two numbers.
std::string KnifeTurnLine(std::string_view word, std::string_view beforeX, int32_t turn,
                          std::string_view separator, std::string_view x, std::string_view y,
                          std::string_view terminator);

// Family 4's page feed at a plot's end: the feed in data units, sent in mm.
std::string PageFeedLine(int64_t feed);
inline constexpr std::string_view kPageFeedWord = "!PG ";

// Family 5: the command character, then x and y as 16-bit sign-magnitude
// numbers (the absolute value, bit 15 set when negative), high byte first.
// Magnitudes beyond 32767 are held there.
inline constexpr size_t kFrameSize = 5;
void EncodeBinaryFrame(char command, int32_t x, int32_t y, uint8_t out[kFrameSize]);
// The two numbers of a frame.
void DecodeBinaryFrame(const uint8_t frame[kFrameSize], int32_t* x, int32_t* y);

// The arc lines of option BH; the numbers come as the texts the device
// reads (already scaled and rounded).
// Modes 1 and 6: word, a blank (left out in the compact form: space false),
// the centre, the sweep in degrees, and in mode 1 the flag "1" when the
// device is to use its own chord angle.
std::string CentreAngleLine(std::string_view word, std::string_view cx, std::string_view separator,
                            std::string_view cy, std::string_view sweep, bool flag,
                            std::string_view terminator, bool space = true);
// Modes 3 and 7: word, a blank, the radius, the start angle, the sweep.
std::string RadiusAnglesLine(std::string_view word, std::string_view radius,
                             std::string_view separator, std::string_view start,
                             std::string_view sweep, std::string_view terminator);
// Modes 8 and 9: the word of the arc's direction, the end point, and the
// centre (absolute, or relative to the start) after "I" and "J".
std::string EndCentreLine(std::string_view word, std::string_view beforeX, std::string_view ex,
                          std::string_view separator, std::string_view ey, std::string_view i,
                          std::string_view j, std::string_view terminator);

// Arc mode 4's fixed line: "O cx cy r ex ey s\r\n" with three decimals and
// the sign "-" for a clockwise arc, "+" otherwise (values in device units).
std::string FixedArcLine(double cx, double cy, double r, double ex, double ey, bool clockwise);
inline constexpr std::string_view kFixedArcWord = "O ";
inline constexpr std::string_view kFixedArcEnd = "\r\n";

}  // namespace textwire
