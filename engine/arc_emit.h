// Arc output: the pieces the curve fitter hands over become device arc
// commands in the form option BH selected (bhMode with bhName, bhName1,
// bhName2), pen-down moves for straight pieces, or chords for arcs beyond the
// limit of option AL. Works on the JobRecord (position, options, header texts,
// deviceScale) and the lineBuffer of the PortRecord.
#pragma once

#include <cstdint>

#include "curves/curves.h"

// Arc command forms of option BH.
inline constexpr int32_t kBhCentreAngleFlag = 1;   // centre, sweep in degrees, "1"
inline constexpr int32_t kBhRadiusAngles = 3;      // radius, start angle, sweep
inline constexpr int32_t kBhFixedLine = 4;         // "O cx cy r ex ey sign" CR LF
inline constexpr int32_t kBhCentreAngle = 6;       // centre, sweep in degrees
inline constexpr int32_t kBhRadiusAnglesMove = 7;  // as 3, then a pen-down move to the end
inline constexpr int32_t kBhEndCentre = 8;         // end point, absolute centre
inline constexpr int32_t kBhEndCentreRelative = 9; // end point, centre from the start

// The fitter's emitter (an ArcEmitter). kind 0: one pen-down move to the end of
// slot first + 1, its result returned. Otherwise the count slots from first,
// each from the current position, which then moves to the slot's end. Returns
// 1, or 0 when an arc command could not be sent (the slots after it are not
// written; arcWriteFailed of the JobRecord is set). work is not used.
int32_t EmitArcs(int32_t first, int32_t count, int32_t kind, ArcBuffer& arcs, double* work);

// The sweep of slot a in radians as its command gives it (rounded to the
// decimals written), for an arc from (startX, startY).
double WrittenSweep(const ArcRecord& a, double startX, double startY);

// 1 when slot i's centre lies farther than alLimit from (x, y), else 0.
// Sets a deviceScale of exactly 0 to 1.0 first.
int32_t ArcExceedsLimit(double x, double y, int32_t i, const ArcBuffer& arcs);
