// The weeding frame with weeding lines: the waste around the shapes is cut
// into strips that lift off one by one. Lines run between rows of shapes
// (across the whole frame) and, within each row, between columns of shapes;
// every line keeps at least the clearance from every outline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plotdata/plot_text.h"

namespace svgimport {

// Appends the weeding lines and then the frame (margin `frame` around the
// outlines' box) to paths that start at (0, 0), as paths of their own. The
// lines are judged on the boxes of the subpaths, each grown by `clearance`:
// the outlines lie within them, so no line comes closer than `clearance` to
// any outline. `lines` (may be null) gets the number of lines added. False
// with a message when there is nothing to frame.
bool AddWeedingFrame(std::vector<plottext::PathImage>* paths, int32_t frame, int32_t clearance,
                     std::string* error, int* lines = nullptr);

}  // namespace svgimport
