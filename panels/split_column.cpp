// The column splitter: the strip bandLow <= x <= bandHigh.
#include "panels/panels.h"
#include "panels/splitter.h"

namespace {

panels::SplitState columnState;

// Columns keep a path's odd crossings and never widen the strip; a curve that
// only touches a cut line with its end leaves a move there.
constexpr panels::SplitRules kColumnRules = {
    /*columns=*/true,
    /*widen=*/false,
    /*keepOdd=*/true,
    /*moveToEndOnLine=*/true,
    /*pathCrossings=*/kColumnPathCrossings,
    /*lineCrossings=*/kColumnLineCrossings,
};

}  // namespace

PathRecord* SplitColumn(const PathRecord* list, int32_t bandLow, int32_t bandHigh,
                        int32_t edgeMode) {
  return panels::RunSplit(columnState, kColumnRules, list, bandLow, bandHigh, edgeMode);
}
