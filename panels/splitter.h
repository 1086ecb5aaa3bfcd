// The splitting machinery shared by the row and the column splitter, private
// to panels/ and its tests. One split runs on a SplitState of its own
// splitter; the rules say where the two splitters differ.
#pragma once

#include <cstdint>

#include "panels/split_geometry.h"

struct PathRecord;

namespace panels {

// Longest crossing list of either splitter, terminator slot included.
inline constexpr int kCrossingCapacity = 2000;
// A cubic meets each of two lines at most three times: 1 + 3 + 3 pieces.
inline constexpr int kPieceSlots = 7;

struct CrossingList {
  int32_t value[kCrossingCapacity];
  int count;
  int limit;  // at most this many entries
};

struct SplitRules {
  bool columns;          // cut lines are x = c (else y = c)
  bool widen;            // a move point on a cut line widens the band by one
  bool keepOdd;          // a path's odd crossings on a line count too
  bool moveToEndOnLine;  // a dropped curve ending on a cut line leaves a move there
  int pathCrossings;     // limit per path and line
  int lineCrossings;     // limit per split and line
};

struct SplitState {
  int32_t bandLow, bandHigh;
  CrossingList crossLow, crossHigh;  // all kept crossings of the split
  CrossingList pathLow, pathHigh;    // crossings of the path being clipped
  Piece pieceTable[kPieceSlots];
  int32_t error;  // kSplitOk or a negative code
};

// One whole split of the list to the band [bandLow, bandHigh]; sets splitError.
PathRecord* RunSplit(SplitState& s, const SplitRules& rules, const PathRecord* list,
                     int32_t bandLow, int32_t bandHigh, int32_t edgeMode);

// Cuts a curve piece at its crossings of the two cut lines into
// s.pieceTable; returns the number of pieces (slot order, not curve order).
int CutCurve(SplitState& s, const Piece& whole);

}  // namespace panels
