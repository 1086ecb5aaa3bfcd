// The row splitter: the band bandLow <= y <= bandHigh.
#include "panels/panels.h"
#include "panels/splitter.h"

namespace {

// State of the row splitter, apart from the column splitter's: the driver
// splits columns out of a row's result.
panels::SplitState rowState;

constexpr panels::SplitRules kRowRules = {
    /*columns=*/false,
    /*widen=*/true,
    /*keepOdd=*/false,
    /*moveToEndOnLine=*/false,
    /*pathCrossings=*/kRowPathCrossings,
    /*lineCrossings=*/kRowLineCrossings,
};

}  // namespace

PathRecord* SplitRow(const PathRecord* list, int32_t bandLow, int32_t bandHigh, int32_t edgeMode) {
  return panels::RunSplit(rowState, kRowRules, list, bandLow, bandHigh, edgeMode);
}
