// Move command generation: one pen move becomes the bytes of the job's device
// dialect. Works on the global records (JobRecord position and sums, header
// texts, the HandshakeRecord, the RgRecord) and sends through the output channel.
#pragma once

#include <cstddef>

// A coordinate text: at most 19 characters and the terminator. Device values
// are held within +-kDeviceValueLimit so that a text is never cut.
inline constexpr size_t kCoordinateTextSize = 20;
inline constexpr double kDeviceValueLimit = 9999999.0;

// Sends a pen-up ('U') or pen-down ('D') move to the absolute target (x, y)
// in data units and then updates the position (currentX/currentY,
// previousX/previousY). Returns 1, or 0 when the output failed or the user
// stopped it (position unchanged).
int WriteMove(double x, double y, char pen);

// Fills xText and yText (kCoordinateTextSize bytes each) with the device-unit
// texts of (x, y) for the header's decimals and deviceScale; with relative
// coordinates it also keeps the sent sums in step with the exact sums.
void FormatCoordinates(double x, double y, char* xText, char* yText);

// Rounds in place a text written with 10 decimals to the header's decimals.
void RoundNumberText(char* text);
