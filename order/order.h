// Cut order: the order in which the paths of a plot are cut, and where each
// closed path starts. Inner shapes are cut before the shapes around them (a
// counter before its letter, a letter before its frame), the knife travels
// little with its pen up, and on roll devices the cut works through the media
// in bands along the feed direction so that the roll is seldom pulled back.
//
// The order works on the plain image of a plot data file and reaches no
// platform: the importer and the tools call it directly.
#pragma once

#include <cstdint>
#include <vector>

#include "plotdata/plot_text.h"

struct HeaderBlock;

namespace cutorder {

// Result codes of OrderPaths.
inline constexpr int kOrderDone = 1;     // paths ordered (possibly unchanged)
inline constexpr int kOrderNothing = 0;  // no paths

struct OrderOptions {
  // Cut band by band along x, the feed direction, so that the media moves
  // one way as far as it can.
  bool roll = false;
  // Width of a band in data units; 0 chooses one from the job.
  int32_t bandWidth = 0;
};

// What a cut order costs, measured along the knife's whole way from the plot's
// lower left corner. Distances in data units.
struct CutFigures {
  int64_t cuts = 0;            // paths of the cut (after splitting at moves)
  int64_t violations = 0;      // pairs of an inner shape cut after a shape around it
  double penUpTravel = 0;      // length of the moves between cuts
  double backwardMedia = 0;    // travel toward smaller x (the media pulled back), cuts and moves
  double backwardPenUp = 0;    // the part of backwardMedia made with the pen up
};

// Whether the header says the device cuts from a roll: the sheet mode field
// is 0 (a roll) rather than single sheets.
bool IsRollDevice(const HeaderBlock& header);

// Splits each path record at its moves into the paths that the knife cuts
// one by one. A piece that does not start with a move stays with the one
// before it (its first line runs from where that one ended). The records keep
// their value and reserved bytes; the order is unchanged.
std::vector<plottext::PathImage> SplitCuts(const std::vector<plottext::PathImage>& paths);

// Reorders the cut: splits the records at their moves, orders the pieces and
// starts each closed piece at the point nearest to where the knife is.
// Neither a piece's shape nor its direction changes. Consecutive pieces of
// one record stay in one record. The work is bounded by the job's size.
// Returns kOrderDone, or kOrderNothing for no paths (left as they are).
int OrderPaths(std::vector<plottext::PathImage>* paths, const OrderOptions& options);

// OrderPaths on a whole plot, roll or sheets by its header.
int OrderPlot(plottext::PlotImage* image);

// Measures a cut order as it stands.
CutFigures MeasureCut(const std::vector<plottext::PathImage>& paths);

}  // namespace cutorder
