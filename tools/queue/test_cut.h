// The knife test cut: jobs that show whether the knife's pressure and its
// drag-knife offset are right, sized in millimetres whatever the device.
//
// The pressure test is a 20 mm square with a triangle inside: with the right
// pressure the triangle weeds out cleanly while the square stays on the
// backing. For a drag knife (a profile with option SM, or an offset given)
// five 10 mm figures follow, each a job of its own cut with a different
// offset stepped around the chosen one; figure k carries k notches below it.
#pragma once

#include <string>
#include <vector>

#include "plotdata/plot_text.h"

namespace testcut {

// Sizes of the pattern, in data units (1/100 mm).
inline constexpr int32_t kPressureSquare = 2000;
inline constexpr int32_t kFigureSquare = 1000;
inline constexpr int32_t kFigureStepMm = 15;   // from one figure's left edge to the next
inline constexpr int32_t kFirstFigureMm = 25;  // left edge of figure 1 (right of the square)
inline constexpr int32_t kNotchLength = 200;
inline constexpr int kFigures = 5;
// The offsets tried, as a share of the chosen one.
inline constexpr double kOffsetSteps[kFigures] = {0.5, 0.75, 1.0, 1.25, 1.5};
// Corner angle (radians) above which the knife is turned about a corner, for
// an offset given on the command line to a profile that has none.
inline constexpr double kDefaultCornerAngle = 0.35;

struct TestCutJob {
  std::string name;        // job name for the list
  int32_t knifeOffset = 0; // data units; 0 for the pressure test
  plottext::PlotImage image;
};

// Builds the jobs from a device profile (header lines). offsetMm > 0 sets the
// middle offset; otherwise the profile's own option SM gives it, and without
// one only the pressure test is made. False with *error when the profile is
// unusable or the offset cannot be stepped (the description comes from an
// include file, or has no room for the option).
bool BuildTestCut(const std::string& profileText, double offsetMm, std::vector<TestCutJob>* jobs,
                  std::string* error);

// The drag-knife offset of a description text ("(SM:a,o,l)"), or -1 when it
// has no option SM.
int32_t KnifeOffsetOf(const char* description);

}  // namespace testcut
