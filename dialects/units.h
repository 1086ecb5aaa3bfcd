// What the dialect units share among themselves, and the units the table
// picks from. Private to dialects/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dialects/dialect.h"

// ---- the units (one object per family they serve) ----
extern const Dialect kTextDialect;          // text.cpp: word, x, separator, y, terminator
extern const Dialect kTextPenOnceDialect;   // text.cpp: the pen-down word once
extern const Dialect kTextCutDialect;       // text.cpp: cut between plots, feed template
extern const Dialect kTextPageFeedDialect;  // text.cpp: page feed at the plot end
extern const Dialect kBinaryFrameDialect;   // text.cpp: 5-byte move frames on the text channel
extern const Dialect kScrambledFrameDialect;  // scrambled_frame.cpp
extern const Dialect kTangentialDialect;      // tangential.cpp
extern const Dialect kBlockProtocolDialect;   // block_protocol.cpp
extern const Dialect kFrameProtocolDialect;   // frame_protocol.cpp
extern const Dialect kRotaryDialect;          // rotary.cpp

// ---- the text channel and plot ends that other units reuse (text.cpp) ----
int NoBuffers();
int ConfigureTextSerial();
void CloseTextSerial();
int TextLineFeed();
int StartTextDevice(const PlotBox& extent);
// A pen-up move to the feed length, with option IN a cut across.
int EndWithFeedMove(int64_t feed);
// Back to the origin with the knife up, unless the position is kept.
int EndSheetAtOrigin(int64_t feed, bool keepPosition);
// The header's end-of-job text.
int EndJobWithText();
int NothingToSend();
// The whole number at the start of a coordinate text, held within 32 bits.
int32_t WholeNumber(const char* text);

// A zeroed buffer of n bytes; false when the memory cannot be had.
template <typename V>
bool MakeZeroed(V& v, size_t n) {
  try {
    V(n, 0).swap(v);
    return true;
  } catch (...) {
    return false;
  }
}
// Frees the handshake transfer buffer after a close.
void ReleaseTransfer();
