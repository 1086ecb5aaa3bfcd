// Arc output: the pieces the curve fitter hands over become device arc
// commands in the form option BH selected (bhMode with bhName, bhName1,
// bhName2), pen-down moves for straight pieces, or chords for arcs beyond the
// limit of option AL. Works on the JobRecord (position, options, header texts,
// deviceScale) and the lineBuffer of the PortRecord.
#pragma once

#include <cstdint>

#include "curves/curves.h"
#include "records/operating_modes.h"

// The arc command forms of option BH (kBh*) are in records/operating_modes.h.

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
