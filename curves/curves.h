// Curve fitting: a cubic Bezier segment becomes a chain of tangent-continuous
// circular arcs (biarcs) and straight pieces within a distance tolerance, handed
// piece by piece to an emitter. Pure geometry: nothing here writes output.
//
// Coordinates are plot data units (whole 1/100 mm, held as doubles); angles are
// radians, positive counter-clockwise. The fitter's state is a FitState record
// (records/fit_state.h) passed in explicitly; one fit at a time per record.
#pragma once

#include <cstdint>

#include "records/fit_state.h"

struct PointRecord;  // a curve point of the path store (plotdata/)

// The segment: P0 = (x0, y0) start, P1 and P2 control points, P3 end.
struct BezierSegment {
  double x0, x1, x2, x3;
  double y0, y1, y2, y3;
};

// One output piece. Its start is the end of the previous piece (or P0).
struct ArcRecord {
  double centerX, centerY;
  double radius;  // never negative
  double endX, endY;
  double sweep;       // signed: positive counter-clockwise
  int32_t clockwise;  // 1 when the arc runs clockwise, else 0
};

inline constexpr int kArcSlots = 4;

// Slots 2 and 3 take the biarc being fitted, slots 0 and 1 the previous accepted
// piece until it is emitted. A straight piece uses only the end of its second slot.
struct ArcBuffer {
  ArcRecord slot[kArcSlots];
};

// Piece kinds handed to the emitter.
inline constexpr int32_t kPieceStraight = 0;  // a line to the end of slot first + 1
inline constexpr int32_t kPieceArcs = 1;      // count arcs from slot first on

// Receives finished pieces in order. work points to kFitWorkSize doubles the
// emitter may overwrite. The fitter ignores the result.
using ArcEmitter = int32_t (*)(int32_t first, int32_t count, int32_t kind, ArcBuffer& arcs,
                               double* work);

// Fitting methods of FitCurve.
inline constexpr int32_t kFitWalk = 0;  // the adaptive walk on estimated tangents (default)
// The cubic's own tangents at the ends of every biarc, each piece as long as
// the tolerance allows, neighbouring arcs of one circle merged: fewer arcs.
inline constexpr int32_t kFitTangent = 1;

// Clears the state; maxDeviation 20.0, flatLimit 0.0001, method kFitWalk. Returns 1.
int32_t FitInit(FitState& fit);
// Sets both tolerances. Returns 1.
int32_t FitSetTolerances(FitState& fit, double maxDeviation, double flatLimit);
// Selects the fitting method (kFitWalk or kFitTangent; others count as
// kFitWalk). Returns 1.
int32_t FitSetMethod(FitState& fit, int32_t method);
// Fits the segment and hands every piece to emit, the last one ending at P3.
// Every piece keeps within maxDeviation of its stretch of the curve, both
// ways. With kFitTangent, parallel end tangents are fitted too (the result
// is 0 only for a coordinate that is not finite), and arcs come one per call.
// May nudge coordinates of seg by 1e-13. Returns 1 when the whole segment was
// emitted, 0 when its end tangents are parallel (or a coordinate is not
// finite) and nothing was emitted. Always ends: a piece that still does not
// fit when tiny is taken as a chord, and after a bounded number of tries the
// rest of the segment is one chord (neither happens at cutter sizes).
int32_t FitCurve(FitState& fit, BezierSegment& seg, ArcBuffer& arcs, ArcEmitter emit);
// The kFitTangent method of FitCurve; seg is not changed.
int32_t FitCurveTangent(FitState& fit, const BezierSegment& seg, ArcBuffer& arcs, ArcEmitter emit);
// Tests the piece of the walk ending at fit.t, fit.step long, window A..D of
// fit; builds it into slots 2 and 3. Returns 0 it does not fit, 1 a straight
// piece fits, 2 a biarc fits.
int32_t FitPiece(FitState& fit, const BezierSegment& seg, ArcBuffer& arcs);
// Builds the biarc B -> J -> C from the window A, B, C, D of fit into slots 2
// and 3 (slot 3 always gets end C). Returns 0 when the piece is practically
// straight, else 1.
int32_t MakeBiarc(const FitState& fit, ArcBuffer& arcs);
// Direction of (x, y), in (-pi/2, 3pi/2).
double VectorAngle(double x, double y);
// Signed angle from a to b, in (-pi/2, 3pi/2).
double AngleBetween(double ax, double ay, double bx, double by);
// The curve point at parameter t.
FitPoint BezierPoint(const BezierSegment& seg, double t);
// The walk's test of which arc of a biarc a sample lies on, seen from the
// first arc's centre: whether the difference of atan2's angles of q and of
// the start b, not reduced, is larger in size than the first arc's sweep,
// which runs from b to its end j. Answers what atan2 gives, mostly without
// it. Built once per arc, asked for each sample.
class SweepTest {
 public:
  SweepTest(FitPoint b, FitPoint j, double sweep);
  bool Beyond(FitPoint q) const;

 private:
  FitPoint b_;
  double size_;      // |sweep|
  double lengthB_;   // |b|
  double cosSweep_;  // cosine of the angle between b and j, NaN when not measurable
};
// 1 when the segment from (startX, startY) through the point's three
// coordinate pairs (P1, P2, P3) runs in one straight direction, else 0.
int32_t CurveIsStraight(double startX, double startY, const PointRecord* point);
