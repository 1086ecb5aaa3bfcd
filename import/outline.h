// Outlines on their way from a drawing to path records: kept in page pixels
// (y down, after every transform) until the page is known, then turned into
// whole data units. Private to the importer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plotdata/plot_text.h"

namespace svgimport {

// An affine map: x' = a x + c y + e, y' = b x + d y + f (the SVG matrix order).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};
// outer after inner.
Affine Compose(const Affine& outer, const Affine& inner);
void Apply(const Affine& m, double x, double y, double* outX, double* outY);
// The largest stretch the map gives a length (its largest singular value).
double LargestScale(const Affine& m);

// Data units per CSS pixel (96 pixels to the inch).
inline constexpr double kUnitsPerPixel = 2540.0 / 96.0;

struct Segment {
  char kind;       // 'M' move, 'L' line, 'C' cubic (control, control, end)
  double x[3], y[3];
};

// The outlines of the shown elements, one run of segments per element.
struct OutlineSet {
  std::vector<Segment> segments;
  std::vector<size_t> elementStarts;  // index of each element's first segment
};

// The number of cubic pieces that keep an arc of the given radius (in data
// units) and sweep (radians) within kArcTolerance.
int ArcPieces(double radiusUnits, double sweep);

// Turns the outlines into path records in data units: y flipped about
// pageHeightPx (y up), rounded to the nearest unit, and with fit (or when the
// page height is not known, pageHeightPx <= 0) moved so that the outlines' box
// starts at (0, 0). Fails with a message when a coordinate is not finite or
// beyond kMaxCoordinate.
bool ToPathImages(const OutlineSet& outlines, double pageHeightPx, bool fit,
                  std::vector<plottext::PathImage>* paths, std::string* error);

// Sets every path's box from its points; curves count with their true extent.
void SetPathBoxes(std::vector<plottext::PathImage>* paths);

}  // namespace svgimport
