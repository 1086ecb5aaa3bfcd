// Panel splitting: cutting a path list to one panel row (a band between two y
// values) or one panel column (a strip between two x values), with edge paths
// along the cut lines so that shapes cut open are cut out closed.
//
// The input list is never changed. The result is a new list owned by the
// caller (release it with FreePaths). A failed split returns null and leaves
// the reason in gRecords->app->splitError.
#pragma once

#include <cstdint>

struct PathRecord;

// Values of splitError (the AppRecord field); cleared at the start of every split.
inline constexpr int32_t kSplitOk = 0;
inline constexpr int32_t kSplitNoMemory = -1;          // a node could not be allocated
inline constexpr int32_t kSplitTooManyCrossings = -2;  // a crossing list is full

// Edge modes (header field panelEdgeMode). Any value other than 1 and 2 joins pairs.
inline constexpr int32_t kEdgeJoinPairs = 0;  // crossings 1-2, 3-4, ... along each cut line
inline constexpr int32_t kEdgeJoinGaps = 1;   // crossings 2-3, 4-5, ...; first and last stay open
inline constexpr int32_t kEdgeNone = 2;       // no edge path

// Limits of the row splitter: crossings of one path on one cut line, and of
// all paths of one split on one cut line.
inline constexpr int kRowPathCrossings = 1999;
inline constexpr int kRowLineCrossings = 1999;
// The same limits of the column splitter.
inline constexpr int kColumnPathCrossings = 199;
inline constexpr int kColumnLineCrossings = 999;

// Cuts the list to the band bandLow <= y <= bandHigh: paths inside are copied,
// paths crossing a cut line are clipped (lines exactly, curves cut at their
// crossings), paths outside are left out; an edge path of kind 's' is added
// last as edgeMode asks. A band holding nothing gives one path of kind 'D'
// with moves 'm' at (0, bandLow) and (0, bandHigh). Null on failure.
PathRecord* SplitRow(const PathRecord* list, int32_t bandLow, int32_t bandHigh, int32_t edgeMode);

// Cuts the list to the strip bandLow <= x <= bandHigh, as SplitRow with x and
// y exchanged; an empty strip gives 'm' at (bandLow, 0) and (bandHigh, 0).
// Null on failure.
PathRecord* SplitColumn(const PathRecord* list, int32_t bandLow, int32_t bandHigh,
                        int32_t edgeMode);
