// Vector output: one plot's path list into pen moves, with the knife features
// the device options ask for (repeat filter, third axis, overcut, blade
// back-step, drag-knife compensation, dashed cutting) and curves turned into
// arcs or chords by bhMode. Every move reaches the device through WriteMove.
//
// State lives in the JobRecord (positions, directions, overcut points, dash
// run, lastPen3D, originLiftSent) and in the PcRecord (pcState).
#pragma once

struct PathRecord;

// Outputs one plot: origin offset, device start, the path walk (paths of kind
// 'M' skipped; busy tick and one pumped message per point), plot end. Returns
// 1 when the plot was output and ended, 0 on a failed move or start, or when
// the job was cancelled (noticed after each path).
int OutputPlot(PathRecord* head, int fullInit);

// One pen move to (x, y) in data units, pen 'U' or 'D', with the knife
// features. Returns 1, or 0 when its last WriteMove failed.
int EmitMove(double x, double y, char pen);

// Drag-knife corner at (px, py) from unit direction u to unit direction v,
// turning by angle (radians). Returns 1, or 0 at the first failed move.
int DragKnifeCorner(double px, double py, double ux, double uy, double vx, double vy, double angle);

// n pen-down chords along the cubic P0..P3 (end points rounded to whole
// units). Returns 1, or 0 at the first failed move.
int EmitBezierSteps(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                    double y3, int n);

// Pen-down chords along the cubic P0..P3, each within bhValue of the curve at
// its middle parameter. Always ends at P3; the refinement is bounded. Failed
// moves are ignored.
void EmitBezierAdaptive(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                        double y3);

// B(t) = a[0] + a[1] t + a[2] t^2 + a[3] t^3, per coordinate.
struct CubicCoefficients {
  double ax[4];
  double ay[4];
};

// The power-basis coefficients of the cubic P0..P3.
CubicCoefficients BezierCoefficients(double x0, double y0, double x1, double y1, double x2,
                                     double y2, double x3, double y3);

// Distance of B((ta + tb) / 2) from the line through Pa = B(ta) and
// Pb = B(tb); 0 when Pa = Pb.
double ChordDeviation(const CubicCoefficients& c, double pax, double pay, double pbx, double pby,
                      double ta, double tb);
