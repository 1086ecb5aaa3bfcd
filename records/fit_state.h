// State of the curve fitter: its two tolerances, the adaptive walk along the
// curve parameter and the window of points a biarc is built from. Plain data;
// the engine keeps one in the JobRecord and the fitter (curves/) works on it.
#pragma once

struct FitPoint {
  double x, y;
};

inline constexpr int kFitWorkSize = 3;

struct FitState {
  double maxDeviation;  // largest distance, in data units, of the curve from its arcs
  double flatLimit;     // below it a piece counts as straight, two bisectors as parallel
  int method;           // which fitter: the walk (0) or the tangent fitter (1), see curves.h
  // The walk.
  double t;         // curve parameter at the end of the piece being tried
  double step;      // parameter length of that piece
  double nextStep;  // parameter length of the look-ahead to the point after it
  double prevStep;  // parameter length of the last accepted piece
  double a0, a3;    // start and end angles of the segment (centre towards the curve)
  // The window: B and C bound the piece, A before and D after give its tangents.
  FitPoint a, b, c, d;
  FitPoint savedA, savedB;  // A and B of the last accepted piece
  FitPoint q1, q2, q3;      // samples at the quarter points of the piece
  double work[kFitWorkSize];  // handed to the emitter, which may overwrite it
};
