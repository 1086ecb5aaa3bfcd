// Drawings into plot data files: the outlines of an SVG drawing as paths in
// data units (1/100 mm, y up), and device profiles (the header lines of the
// plot text form) as the file's header block.
//
// The import reaches no platform: tools and tests call it directly, and the
// cutting program never links it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/job_settings.h"
#include "plotdata/plot_text.h"

namespace svgimport {

// Result codes of the importer.
inline constexpr int kImportDone = 1;      // outlines imported (and written)
inline constexpr int kImportNothing = 0;   // the drawing holds nothing that can be cut
inline constexpr int kImportBroken = -1;   // not XML, not SVG, bad syntax, reference loop, absurd size
inline constexpr int kImportNoLayer = -2;  // a chosen layer label names no layer of the drawing
inline constexpr int kImportFile = -3;     // a file cannot be read or written
inline constexpr int kImportProfile = -4;  // the profile is not a valid header text
inline constexpr int kImportTooWide = -5;  // the work does not fit the media and no panels were asked for
inline constexpr int kImportSettings = -6; // the job settings do not go together or cannot be met
inline constexpr int kImportWouldLose = -7;  // shown content cannot be cut and skipping it was not allowed

// Elliptical arcs become cubic segments that stay within this distance of the
// true arc, in data units: far below the step of any cutter (about 2.5 units).
inline constexpr double kArcTolerance = 0.1;

// The largest coordinate, in data units, that a drawing may reach (10 km).
inline constexpr double kMaxCoordinate = 1e9;
// Input files above this size are refused before they are parsed.
inline constexpr size_t kMaxDrawingBytes = 256u << 20;

struct ImportOptions {
  // Inkscape layer labels to cut; empty cuts every shown element. Content
  // outside the chosen layers is left out.
  std::vector<std::string> layers;
  // Origin at the lower left corner of the outlines' own box instead of the
  // page's lower left corner.
  bool fit = false;
  // Queue the drawing even though shown content (text, images) cannot be cut.
  bool skipUncut = false;
  // Size, copies, panels and the rest of what the user sets per job.
  JobSettings job;
  // Cut in the drawing's own order instead of ordering the cut (inner shapes
  // first, short travel, band by band on a roll).
  bool drawingOrder = false;
};

struct ImportReport {
  // What was not cut and how to cut it, one line each ("file:line: ...").
  std::vector<std::string> notes;
  // Shown content that cannot be cut, one line each ("file:line: ..."); also
  // in notes.
  std::vector<std::string> lost;
  // For a negative result: "file:line: what went wrong".
  std::string error;
  // The page size in millimetres; 0 when the drawing gives none (the origin
  // then is the outlines' box).
  double pageWidthMm = 0;
  double pageHeightMm = 0;
};

// Imports SVG text; `name` stands for it in messages. On kImportDone `paths`
// holds one path record per shown element (elements of more than 65535 points
// spread over several records), each subpath a move 'M' followed by lines 'L'
// and cubic segments 'C'. Returns a result code above; `paths` is left empty
// unless the result is kImportDone.
int ImportSvgText(std::string_view text, const std::string& name, const ImportOptions& options,
                  std::vector<plottext::PathImage>* paths, ImportReport* report);

// ImportSvgText on the contents of a file (kImportFile when it cannot be read
// or is larger than kMaxDrawingBytes).
int ImportSvgFile(const std::string& fileName, const ImportOptions& options,
                  std::vector<plottext::PathImage>* paths, ImportReport* report);

// Parses a device profile: comments, blank lines and "header.<field> = value"
// lines of the plot text form, nothing else. Returns kImportDone, or
// kImportProfile with "line N: what" in error.
int ParseProfile(std::string_view text, plottext::PlotImage* image, std::string* error);

// Whether the import must stop because shown content would be left out
// (report->lost) and the options do not allow it; then sets report->error.
bool RefusesLoss(const ImportOptions& options, ImportReport* report);

// Imports a drawing and writes the plot data file with the profile's header,
// the cut ordered unless options.drawingOrder (roll or sheets by the profile).
// The file appears whole or not at all: it is written beside its final name
// and renamed at the end, and nothing is left behind on failure. Returns a
// result code; messages name the file they are about.
int ImportDrawing(const std::string& svgFile, const std::string& profileFile,
                  const std::string& outFile, const ImportOptions& options, ImportReport* report);

}  // namespace svgimport
