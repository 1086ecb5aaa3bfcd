// What the user sets per job when a drawing becomes a job: size, turn,
// mirror, copies, frame, panels, media width, position. The geometry is
// changed on the imported outlines; everything else goes into the header
// block through WriteJobHeader, the one place that writes these fields.
#pragma once

#include <string>
#include <vector>

#include "plotdata/plot_text.h"

namespace svgimport {

struct ImportReport;

// How a drawing wider than the media is laid out.
enum class PanelMode {
  kNone,  // refused when it does not fit
  kAuto,  // rows from the media width, one column
  kGrid,  // columns x rows as given
};

// Every value here is what the user asked for; "not given" keeps the
// profile's value. Lengths in millimetres.
struct JobSettings {
  int copies = 0;                // 0: not given
  double gapMm = -1;             // between copies; < 0: not given
  bool across = false;           // copies side by side across the media
  double scale = 0;              // 0: not given
  double widthMm = 0;            // the cut's size along the roll (x); 0: not given
  double heightMm = 0;           // the cut's size across the media (y); 0: not given
  bool mirror = false;           // left and right exchanged, for the back of the film
  int rotate = 0;                // 0, 90, 180 or 270 degrees, counter-clockwise
  double weedFrameMm = -1;       // margin of the cut frame; < 0: no frame asked for
  bool weedLines = false;        // cut the frame's waste into strips
  double weedMarginMm = 1;       // weeding lines keep this far from every outline
  bool wait = false;             // wait for the user after this job
  double mediaWidthMm = 0;       // 0: the profile's
  PanelMode panels = PanelMode::kNone;
  int panelColumns = 0, panelRows = 0;  // for kGrid
  double overlapMm = 5;          // panels overlap by this much
};

// Limits of the header fields the settings land in.
inline constexpr int kMaxCopies = 32767;
inline constexpr double kMaxGapMm = 327;       // int16 data units, whole millimetres
inline constexpr double kMaxFrameMm = 327;     // int16 data units
inline constexpr int kMaxPanelCells = 48;      // boundary tables of 50 with their end mark

// Reads "auto" or "COLSxROWS" into the settings. False with a message.
bool ParsePanels(const std::string& text, JobSettings* settings, std::string* error);

// Checks the values against each other and against their fields' ranges.
// False with a message naming the option.
bool CheckJobSettings(const JobSettings& settings, std::string* error);

// Puts the settings to work on a freshly imported drawing: turns, mirrors and
// sizes the outlines, moves them to (0, 0), and writes the header fields
// (position, copies, frame, panels, media width). `pageKnown` and `fit` decide
// the position: without fit, the outlines' place on the page is kept as the
// header's origin offsets. Returns kImportDone, or kImportTooWide /
// kImportSettings with report->error set.
int ApplyJobSettings(const JobSettings& settings, bool fit, bool pageKnown, const std::string& name,
                     plottext::PlotImage* image, ImportReport* report);

// The panel grid and the other header fields the settings decide, written
// into the block. `extentX`, `extentY` are the work's size in data units
// (after every geometric change), `originXMm`/`originYMm` its place.
struct JobHeader {
  int copies = 0;
  int gap = -1;            // data units; < 0 keeps the profile's
  bool across = false;
  int frameMargin = -1;    // data units; < 0: no frame
  bool wait = false;
  int mediaWidth = 0;      // data units; 0 keeps the profile's
  float originXMm = 0, originYMm = 0;
  std::vector<int32_t> rowBounds, columnBounds;  // empty: no panels
  int32_t overlap = 0;     // data units
};
void WriteJobHeader(const JobHeader& job, HeaderBlock* header);

}  // namespace svgimport
