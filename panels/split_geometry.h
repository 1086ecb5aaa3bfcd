// Geometry of the splitters, private to panels/ and its tests: where a line
// or a cubic Bezier segment meets a cut line, and cutting a segment there.
//
// The splitters work in cut-line coordinates: v is the coordinate compared
// with the cut lines (y for rows, x for columns), u the other one (the one
// recorded at a crossing). Curve arithmetic is in 32-bit floats, as the cut
// points it produces are part of the device output.
#pragma once

#include <cstdint>

namespace panels {

struct UV {
  int32_t u, v;
};

// One piece of a cubic Bezier segment: control points P0..P3.
struct Piece {
  int32_t u[4];
  int32_t v[4];
};

// One coordinate of a segment as p(t) = ((a3 t + a2) t + a1) t + a0. Taken
// wide: with 32-bit coordinates the coefficients need up to 35 bits.
struct PowerForm {
  int64_t a0, a1, a2, a3;
};

// Where a curve meets a line: how many monotone stretches cross it, and the
// parameter of the first crossing (1.0 when there is none).
struct CurveCrossing {
  int count;
  float t;
};

// The point of segment a-b on v = c. The slope is a 32-bit float and the
// distance from b is truncated toward zero; a segment along the line gives
// the middle of its ends.
UV LineCross(UV a, UV b, int32_t c);
// LineCross on y = c for points given as (x, y); the result's x.
int32_t LineCrossY(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t c);
// LineCross on x = c for points given as (x, y); the result's y.
int32_t LineCrossX(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t c);

// Power form coefficients of the four control values p[0..3].
PowerForm BezierPowerForm(const int32_t p[4]);
// The parameter values in [0, 1] where the derivative of f is 0, ascending;
// returns how many (0, 1 or 2).
int DerivativeRoots(const PowerForm& f, float roots[2]);
// Whether f crosses c strictly between ta and tb (f monotone there); if so
// *t gets a parameter whose value lies within one unit of c. Returns 1 or 0.
int BisectCrossing(const PowerForm& f, int32_t c, float ta, float tb, float* t);
// The crossings of the piece's v with the line v = c.
CurveCrossing CurveCrossings(const Piece& piece, int32_t c);
// Cuts the piece at t (de Casteljau). Coordinates round to the nearest whole
// unit, halves toward zero; the piece's own ends are kept exactly.
void SplitBezier(const Piece& piece, float t, Piece* left, Piece* right);
// Puts the cut point shared by left's end and right's start on v = c when it
// lies within two units of it.
void SnapToLine(Piece* left, Piece* right, int32_t c);

// Rounds to the nearest whole number, halves toward zero; clamped to int32.
int32_t RoundHalfTowardZero(float value);

}  // namespace panels
