// Lettering straight from a text: lines set in an installed font, kerned,
// sized by their cap height or their total width, as the paths of a job.
#pragma once

#include <string>
#include <vector>

#include "import/import.h"
#include "plotdata/plot_text.h"

namespace svgimport {

enum LetteringAlign { kAlignLeft, kAlignCenter, kAlignRight };

struct LetteringOptions {
  std::string text;               // one line per '\n'
  std::string font = "sans-serif";  // fontconfig's form: "DejaVu Sans:bold", "Liberation Serif:italic"
  double heightMm = 0;            // height of the capitals (H, E, ...); or
  double widthMm = 0;             // the width of the widest line, ink to ink
  double lineGapMm = -1;          // clear space from one line's baseline to the next line's
                                  // capitals; below 0: the font's own line spacing
  LetteringAlign align = kAlignLeft;
};

// Sets the lines as closed outlines (one path record per contour) in data
// units, y up, the lettering's box starting at (0, 0). Exactly one of
// heightMm and widthMm is above 0. Returns kImportDone, kImportNothing (no
// character with an outline) or kImportBroken with report->error; the
// font's name goes to report->notes when it is not the one asked for.
int SetLettering(const LetteringOptions& options, std::vector<plottext::PathImage>* paths,
                 ImportReport* report);

// SetLettering written as a job with the profile's header and the per-job
// settings put to work as on a drawing (the lettering has no page: it starts
// at the media's origin), whole or not at all (as ImportDrawing). The
// lettering is sized by `options`; the settings' own size fields must be
// unset. Returns a result code of the importer.
int WriteLettering(const LetteringOptions& options, const JobSettings& job, const std::string& profileFile,
                   const std::string& outFile, ImportReport* report);

// The job file steps that drawings and lettering share. LoadProfile reads a
// profile into the image's header (an include file it names by its full
// path); WriteJob orders the cut when asked and writes the file whole or not
// at all. Each returns kImportDone or a result code with report->error set.
int LoadProfile(const std::string& profileFile, plottext::PlotImage* image, ImportReport* report);
int WriteJob(plottext::PlotImage* image, bool ordered, const std::string& outFile, ImportReport* report);

// Reads a length such as "50mm", "5cm", "2in" or "30" (millimetres) into
// millimetres; false for what is not a positive length (or zero, when allowed).
bool ParseLengthMm(const std::string& text, double* mm, bool zeroAllowed = false);

}  // namespace svgimport
