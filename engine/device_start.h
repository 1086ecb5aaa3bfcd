// Device start and plot end: what frames every plot that the engine sends.
#pragma once

struct PlotBox;

// Sets deviceScale and sends the device's initialisation for a plot with the
// given extent (data units, origin offset applied). fullInit 0 sends nothing
// and keeps deviceScale. Returns 1 to go on, 0 to end the job (output failed,
// unusable scale, the user stopped, or the device did not become ready).
int InitDevice(const PlotBox& extent, int fullInit);

// Ends a plot: lifts the tool and feeds the media (sheetMode 0, roll) or
// returns to the origin (single sheets), or sends the family's end-of-plot
// sequence. Returns 1, or 0 when sending a move or command failed.
int FinishPlot(const PlotBox& extent, int sheetMode);
