// The command dialects of the devices. The number of each family is what the
// header flags and the options select, and what stored jobs rely on.
#pragma once

#include <cstdint>

enum DeviceFamily : int32_t {
  kFamilyText = 0,           // text commands: word, x, separator, y, terminator
  kFamilyTextPenOnce = 1,    // text; the pen-down word only on the first pen-down move
  kFamilyScrambledFrame = 2, // binary move frame through a byte substitution table
  kFamilyTextCut = 3,        // text; cut between plots, feed from a template
  kFamilyTextPageFeed = 4,   // text; page feed command at the plot end
  kFamilyBinaryFrame = 5,    // 5-byte binary move frame
  kFamilyTangential = 6,     // text with the knife turn of each move
  kFamilyBlockHandshake = 7, // acknowledged point blocks
  kFamilyFrameHandshake = 8, // acknowledged command frames
  kFamilyRotary = 9,         // binary records; x is a roll angle
};

inline constexpr int kDeviceFamilyCount = 10;

// The family of a stored number; numbers outside 0..9 are the plain text family.
inline DeviceFamily DeviceFamilyFromNumber(int n) {
  return n >= 0 && n < kDeviceFamilyCount ? static_cast<DeviceFamily>(n) : kFamilyText;
}

