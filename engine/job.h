// Job processing inside the engine: the steps of ProcessJob that the tests
// and the rest of the engine reach on their own.
#pragma once

#include <cstdint>

#include "device/device.h"  // DecideDeviceFamily

struct PathRecord;
struct PlotBox;

// Takes the "(3D:...)" option out of the job's description text and sets
// threeD, penUpTail3D and penDownTail3D; shortens the header's terminator.
// Without the option threeD is 0 and nothing else changes.
void ApplyThreeDOption();

// Outputs one plot, or one panel row column by column (row: the row whose
// selected cells are output; fullInit: passed to OutputPlot). Asks before the
// next plot where the header wants it. Returns 1 to go on, 0 to stop (a
// failed split, frame or output, or the answer No).
int PlotPass(PathRecord* list, int row, int fullInit);

// Sends the end-of-job command of the family. Returns 1, or 0 when writing failed.
int FinishJob();

// Multiplies every coordinate of the list by sx (x) or sy (y), truncated
// toward zero and held within 32 bits; box (may be null) is scaled alike.
// Path boxes are not recomputed. Returns 0 when sx and sy are both 0 or the
// list is empty, else 1.
int ScalePaths(PathRecord* list, PlotBox* box, double sx, double sy);

// As AddFramePath, but the frame path is of kind 'M' (never output): it only
// fixes the extent of the work. Returns 1, or 0 for a null list or when a node
// cannot be made.
int AddLayoutFrame(PathRecord* list, int32_t margin, int nearest);

// Asks "go on with the next plot?" unless the output is a file (flushing the
// serial output first). Returns 1 to go on, 0 when the user answered No.
int AskBeforeNextPlot();
