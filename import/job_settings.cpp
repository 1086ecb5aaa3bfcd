// Per-job settings on an imported drawing: geometry first (mirror, turn,
// size), then the place on the media, panels or the refusal of work wider
// than the media, and last the header fields.
#include "import/job_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "import/import.h"
#include "import/outline.h"
#include "import/weeding.h"

namespace svgimport {
namespace {

// Data units are hundredths of a millimetre, so 12.5 mm becomes 1250 units here and Mm turns them
// back for messages.
constexpr double kUnitsPerMm = 100;
// Written into every boundary slot past a table's last entry, and into all 50 slots when there are
// no panels.
constexpr int32_t kBoundsEnd = -1;
constexpr int kGrid = 50;  // the boundary tables and the selection are 50 wide
// A panel is planned this much narrower than the media: the row splitter may
// widen a band by a unit on each side, and curve pieces round to whole units.
constexpr int32_t kPanelSlack = 20;

// A box in data units kept in int64, so that width and height of int32 coordinates cannot
// overflow; the all-zero default stands for a drawing without points.
struct Extent {
  int64_t left = 0, bottom = 0, right = 0, top = 0;
  int64_t width() const { return right - left; }
  int64_t height() const { return top - bottom; }
};

// When this is false, ApplyJobSettings returns kImportDone at once and the header stays as the
// profile left it.
bool AnyPoint(const std::vector<plottext::PathImage>& paths) {
  for (const auto& p : paths)
    if (!p.points.empty()) return true;
  return false;
}

// Unions the stored boxes of the paths that have points, so SetPathBoxes must have run after the
// last coordinate change. It starts from inverted extremes; if no path contributes, left stays
// above right and a zero extent comes back.
Extent ExtentOf(const std::vector<plottext::PathImage>& paths) {
  Extent e{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(),
           std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()};
  for (const auto& p : paths) {
    if (p.points.empty()) continue;
    e.left = std::min<int64_t>(e.left, p.left);
    e.bottom = std::min<int64_t>(e.bottom, p.bottom);
    e.right = std::max<int64_t>(e.right, p.right);
    e.top = std::max<int64_t>(e.top, p.top);
  }
  if (e.left > e.right) return Extent{};
  return e;
}

// Cubic points carry two control pairs and their end, three in all; every other kind carries one
// pair, and MapPoints touches no more than that.
int PairsOf(uint8_t kind) { return kind == 'C' || kind == 'c' ? 3 : 1; }

// Applies f to every coordinate pair that carries data. False when a result
// is not finite or beyond kMaxCoordinate.
template <typename F>
bool MapPoints(std::vector<plottext::PathImage>* paths, F f) {
  // Callers take false as the failure of the whole import and return kImportSettings.
  for (auto& path : *paths)
    for (auto& p : path.points)
      for (int i = 0; i < PairsOf(p.kind); ++i) {
        // The transform works in doubles so that a turn or scale cannot overflow int32. A result
        // is checked against kMaxCoordinate before llround brings it back, rounding halves away
        // from zero (2.5 to 3, -2.5 to -3).
        double x = p.x[i], y = p.y[i];
        f(&x, &y);
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kMaxCoordinate ||
            std::fabs(y) > kMaxCoordinate)
          return false;
        p.x[i] = static_cast<int32_t>(std::llround(x));
        p.y[i] = static_cast<int32_t>(std::llround(y));
      }
  // The boxes are refreshed so that the next ExtentOf sees the moved coordinates.
  SetPathBoxes(paths);
  return true;
}

// Formats data units with one decimal, such as 1250 as "12.5 mm", for error messages.
std::string Mm(double units) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f mm", units / kUnitsPerMm);
  return text;
}

// Equal steps from 0 to past `extent`: count + 1 boundaries, the last one
// above the work so that nothing lies on it.
std::vector<int32_t> Bounds(int64_t extent, int count) {
  // The step is the ceiling of end / count. For extent 999 and count 3: end 1000, step 334, bounds
  // 0, 334, 668, 1000. The last band, 668 to 1000, may come out narrower than the others.
  const int64_t end = extent + 1;
  const int64_t step = (end + count - 1) / count;
  std::vector<int32_t> bounds;
  for (int i = 0; i < count; ++i) bounds.push_back(static_cast<int32_t>(step * i));
  bounds.push_back(static_cast<int32_t>(end));
  return bounds;
}

// The widest band of a boundary table, overlap included.
int64_t WidestBand(const std::vector<int32_t>& bounds, int64_t overlap) {
  // A table of n boundaries holds n - 1 bands. With bounds 0, 334, 668, 1000 and overlap 500, the
  // widest is 334 + 500 = 834.
  int64_t widest = 0;
  for (size_t i = 0; i + 1 < bounds.size(); ++i)
    widest = std::max<int64_t>(widest, int64_t{bounds[i + 1]} - bounds[i] + overlap);
  return widest;
}

// Shifts the work so that its extent's left and bottom are both 0. The pass is skipped when they
// already are, which saves a rounding pass over every point.
void MoveToOrigin(std::vector<plottext::PathImage>* paths) {
  const Extent e = ExtentOf(*paths);
  if (e.left == 0 && e.bottom == 0) return;
  const double dx = -static_cast<double>(e.left), dy = -static_cast<double>(e.bottom);
  MapPoints(paths, [&](double* x, double* y) {
    *x += dx;
    *y += dy;
  });
}

// Rejects NaN and the infinities as well as zero and negative values.
bool Positive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

// Only lower-case "auto" is taken whole. Otherwise the first 'x' or 'X' splits the text, and both
// sides must parse completely: "2x3" gives 2 columns and 3 rows, "2x3mm" fails on its trailing
// text, and "-1x3" parses but fails the range check. On failure the settings stay unchanged.
bool ParsePanels(const std::string& text, JobSettings* settings, std::string* error) {
  if (text == "auto") {
    settings->panels = PanelMode::kAuto;
    return true;
  }
  const size_t x = text.find_first_of("xX");
  int cols = 0, rows = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  // x > 0 requires digits before the separator, and x + 1 < size requires digits after it.
  bool ok = x != std::string::npos && x > 0 && x + 1 < text.size();
  if (ok) {
    auto c = std::from_chars(b, b + x, cols);
    auto r = std::from_chars(b + x + 1, e, rows);
    ok = c.ec == std::errc() && c.ptr == b + x && r.ec == std::errc() && r.ptr == e;
  }
  if (!ok || cols < 1 || rows < 1 || cols > kMaxPanelCells || rows > kMaxPanelCells) {
    *error = "--panels takes \"auto\" or COLUMNSxROWS, each 1 to " + std::to_string(kMaxPanelCells) +
             " (such as 2x3), not \"" + text + "\"";
    return false;
  }
  settings->panels = PanelMode::kGrid;
  settings->panelColumns = cols;
  settings->panelRows = rows;
  return true;
}

// The first failing check sets the message and returns false. Copies of 0 pass, since 0 means "not
// given".
bool CheckJobSettings(const JobSettings& s, std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = what;
    return false;
  };
  if (s.copies < 0 || s.copies > kMaxCopies)
    return fail("--copies takes 1 to " + std::to_string(kMaxCopies));
  // -1 is the one negative value taken, meaning "not given". NaN slips past both comparisons, so
  // isnan catches it.
  if (s.gapMm > kMaxGapMm || (s.gapMm < 0 && s.gapMm != -1) || std::isnan(s.gapMm))
    return fail("--gap takes 0 to 327 mm");
  // The comparisons add up as 0 or 1 each. NaN counts as given, since NaN != 0, and Positive then
  // refuses it.
  int sizes = (s.scale != 0) + (s.widthMm != 0) + (s.heightMm != 0);
  if (sizes > 1) return fail("give only one of --scale, --width and --height (the cut keeps its proportions)");
  if (s.scale != 0 && !Positive(s.scale)) return fail("--scale takes a factor above 0");
  if (s.widthMm != 0 && !Positive(s.widthMm)) return fail("--width takes millimetres above 0");
  if (s.heightMm != 0 && !Positive(s.heightMm)) return fail("--height takes millimetres above 0");
  if (s.rotate != 0 && s.rotate != 90 && s.rotate != 180 && s.rotate != 270)
    return fail("--rotate takes 90, 180 or 270");
  if (s.weedFrameMm > kMaxFrameMm || (s.weedFrameMm < 0 && s.weedFrameMm != -1) || std::isnan(s.weedFrameMm))
    return fail("--weed-frame takes 0 to 327 mm");
  if (s.weedLines && s.weedFrameMm < 0) return fail("--weed-lines needs --weed-frame MM (the lines end at the frame)");
  // The negated comparison also refuses NaN.
  if (!(s.weedMarginMm >= 0) || s.weedMarginMm > 100) return fail("--weed-margin takes 0 to 100 mm");
  if (s.mediaWidthMm != 0 && (!Positive(s.mediaWidthMm) || s.mediaWidthMm > 20000))
    return fail("--media-width takes millimetres above 0 (at most 20 m)");
  if (!(s.overlapMm >= 0) || s.overlapMm > 1000) return fail("--overlap takes 0 to 1000 mm");
  if (s.across && s.panels != PanelMode::kNone)
    return fail("copies across the media (--across) and panels do not go together");
  return true;
}

// Copies, gap, across, frame, wait and media width are written only when set, so otherwise the
// profile's values stay. Origin, boundary tables, selection, column count, edge mode and overlaps
// are always written.
void WriteJobHeader(const JobHeader& job, HeaderBlock* h) {
  if (job.copies > 0) h->set(hdr::copies, static_cast<int16_t>(job.copies));
  if (job.gap >= 0) h->set(hdr::copyGap, static_cast<int16_t>(job.gap));
  if (job.across) h->set(hdr::copiesAcross, int16_t{1});
  if (job.frameMargin >= 0) {
    h->set(hdr::cutFrame, int16_t{1});
    h->set(hdr::frameMargin, static_cast<int16_t>(job.frameMargin));
  }
  if (job.wait) h->set(hdr::waitAfterJob, int16_t{1});
  if (job.mediaWidth > 0) h->set(hdr::mediaWidth, static_cast<int32_t>(job.mediaWidth));
  h->set(hdr::originX, job.originXMm);
  h->set(hdr::originY, job.originYMm);

  // Two boundaries make one band. Rows {0, 334, 668, 1000} fill slots 0 to 3 and leave -1 in slots
  // 4 to 49.
  const bool panels = job.rowBounds.size() >= 2;
  h->set(hdr::panels, int16_t{panels ? int16_t{1} : int16_t{0}});
  for (int i = 0; i < kGrid; ++i) {
    h->set(hdr::rowBounds, i, i < static_cast<int>(job.rowBounds.size()) ? job.rowBounds[i] : kBoundsEnd);
    h->set(hdr::columnBounds, i,
           i < static_cast<int>(job.columnBounds.size()) ? job.columnBounds[i] : kBoundsEnd);
  }
  const int rows = panels ? static_cast<int>(job.rowBounds.size()) - 1 : 0;
  const int columns = panels ? static_cast<int>(job.columnBounds.size()) - 1 : 0;
  // The selection is stored column by column: column 1, row 2 sits at 50 + 2 = 52. Every cell
  // inside the grid is set to 1, and every cell outside it to 0.
  for (int c = 0; c < kGrid; ++c)
    for (int r = 0; r < kGrid; ++r)
      h->set(hdr::panelSelect, static_cast<size_t>(kGrid * c + r),
             static_cast<uint8_t>(c < columns && r < rows ? 1 : 0));
  h->set(hdr::panelColumns, static_cast<int16_t>(columns));
  // Each shape cut open by a panel edge is closed along that edge, so that
  // every piece lifts off its panel whole.
  h->set(hdr::panelEdgeMode, int16_t{0});
  // The overlaps count in hundredths of a data unit.
  h->set(hdr::rowOverlap, panels ? static_cast<int32_t>(job.overlap * 100) : 0);
  // The column overlap applies only with more than one column. An overlap of 500 units is written
  // as 50000.
  h->set(hdr::columnOverlap, panels && columns > 1 ? static_cast<int32_t>(job.overlap * 100) : 0);
}

// The steps run in order: check, drawing extent on the page, mirror and turn, size, move to (0,
// 0), frame, position, then the width check or the panel plan, and the header last. Every failure
// returns before WriteJobHeader, so the header fields stay unwritten.
int ApplyJobSettings(const JobSettings& s, bool fit, bool pageKnown, const std::string& name,
                     plottext::PlotImage* image, ImportReport* report) {
  auto fail = [&](int code, const std::string& what) {
    report->error = name + ": " + what;
    return code;
  };
  std::string error;
  if (!CheckJobSettings(s, &error)) return fail(kImportSettings, error);
  std::vector<plottext::PathImage>& paths = image->paths;
  // ExtentOf reads these boxes, so they must match the imported coordinates.
  SetPathBoxes(&paths);
  if (!AnyPoint(paths)) return kImportDone;

  // The outlines' place on the page, before anything turns them.
  const Extent onPage = ExtentOf(paths);
  // With fit, or without a known page, the origin offsets stay at 0.
  const bool keepPlace = !fit && pageKnown;

  const bool turned = s.mirror || s.rotate != 0;
  // Mirroring comes before the turn: (3, 2) with mirror and 90 becomes (-3, 2), then (-2, -3).
  if (turned && !MapPoints(&paths, [&](double* x, double* y) {
        if (s.mirror) *x = -*x;
        const double px = *x, py = *y;
        switch (s.rotate) {
          // Counter-clockwise quarter turn: (x, y) becomes (-y, x).
          case 90: *x = -py; *y = px; break;
          case 180: *x = -px; *y = -py; break;
          case 270: *x = py; *y = -px; break;
          default: break;
        }
      }))
    return fail(kImportSettings, "the turned drawing reaches beyond 10 km");

  Extent e = ExtentOf(paths);
  // The scale, width and height settings exclude each other, as CheckJobSettings ensures. Width
  // 200 mm on an extent 10000 wide gives 200 * 100 / 10000 = 2.
  double factor = s.scale;
  if (s.widthMm > 0) {
    if (e.width() <= 0) return fail(kImportSettings, "--width: the drawing has no width to scale");
    factor = s.widthMm * kUnitsPerMm / static_cast<double>(e.width());
  } else if (s.heightMm > 0) {
    if (e.height() <= 0) return fail(kImportSettings, "--height: the drawing has no height to scale");
    factor = s.heightMm * kUnitsPerMm / static_cast<double>(e.height());
  }
  // Scaling about the left-bottom corner keeps that corner in place, and a factor of 1 skips the
  // pass.
  if (factor > 0 && factor != 1) {
    const double ox = static_cast<double>(e.left), oy = static_cast<double>(e.bottom);
    if (!MapPoints(&paths, [&](double* x, double* y) {
          *x = ox + (*x - ox) * factor;
          *y = oy + (*y - oy) * factor;
        }))
      return fail(kImportSettings, "the scaled drawing reaches beyond 10 km");
  }

  // Every job starts at (0, 0); the header's origin offsets keep its place.
  MoveToOrigin(&paths);

  JobHeader job;
  job.copies = s.copies;
  // 2.5 mm gives 250 units; -1 keeps the profile's gap.
  job.gap = s.gapMm >= 0 ? static_cast<int>(std::lround(s.gapMm * kUnitsPerMm)) : -1;
  job.across = s.across;
  job.wait = s.wait;
  job.mediaWidth = s.mediaWidthMm > 0 ? static_cast<int>(std::lround(s.mediaWidthMm * kUnitsPerMm)) : 0;
  // The settings' media width wins; otherwise the profile header's width is used. 0 means unknown,
  // and then no width check is made.
  const int64_t media = job.mediaWidth > 0 ? job.mediaWidth : image->header.mediaWidth();
  int64_t frame = 0;
  if (s.weedFrameMm >= 0) {
    frame = std::lround(s.weedFrameMm * kUnitsPerMm);
    if (s.weedLines) {
      // The frame is cut as a path of its own, with the weeding lines ending on it.
      if (!AddWeedingFrame(&paths, static_cast<int32_t>(frame),
                           static_cast<int32_t>(std::lround(s.weedMarginMm * kUnitsPerMm)), &error))
        return fail(kImportSettings, error);
      // The added frame path widens the extent, so the work is moved to (0, 0) again.
      MoveToOrigin(&paths);
    } else {
      // Only a frame cut from the header adds its margin below. A frame cut as a path is already
      // inside the extent.
      job.frameMargin = static_cast<int>(frame);
    }
  } else if (image->header.cutFrame()) {
    // The profile cuts a frame of its own, so its margin counts in the width.
    frame = image->header.frameMargin();
  }
  e = ExtentOf(paths);
  // The margin lies on both sides: a 5 mm frame adds 1000 units.
  const int64_t framed = job.frameMargin >= 0 || (s.weedFrameMm < 0 && image->header.cutFrame()) ? 2 * frame : 0;

  // Position: outlines that reach left of or below the page start at the origin.
  if (keepPlace && s.panels == PanelMode::kNone && !s.across) {
    // The page place is clamped at 0: a bottom of 2550 gives 25.5 mm, and a negative one gives 0.
    job.originXMm = static_cast<float>(std::max<int64_t>(0, onPage.left) / kUnitsPerMm);
    job.originYMm = static_cast<float>(std::max<int64_t>(0, onPage.bottom) / kUnitsPerMm);
  }

  const int64_t across = e.height() + framed;
  // A height of 30000 with 1000 of frame and 25.5 mm of origin needs 33550 units.
  const int64_t needed = across + static_cast<int64_t>(std::llround(job.originYMm * kUnitsPerMm));
  const int64_t overlap = std::llround(s.overlapMm * kUnitsPerMm);
  if (s.panels == PanelMode::kNone) {
    if (media > 0 && needed > media) {
      std::string what = "the work is " + Mm(static_cast<double>(needed)) + " wide across the media";
      if (needed != across) what += " (with its place on the page)";
      what += ", the media " + Mm(static_cast<double>(media)) + ": use --panels auto to cut it in panels";
      // Suggested only when the turned work would fit, since its width then lies across the media.
      if (e.width() + framed <= media) what += ", or --rotate 90 to turn it along the roll";
      if (needed != across && across <= media) what += ", or --fit to cut it at the media's edge";
      return fail(kImportTooWide, what);
    }
  } else {
    if (media <= 0 && s.panels == PanelMode::kAuto)
      return fail(kImportSettings, "--panels auto needs the media width (--media-width MM, or mediaWidth in the profile)");
    const int64_t usable = media - framed - kPanelSlack;
    if (s.panels == PanelMode::kAuto) {
      if (across <= media) {
        // It fits as it is: no panels.
      } else if (usable - overlap <= 0) {
        return fail(kImportSettings, "the overlap of " + Mm(static_cast<double>(overlap)) +
                                         " leaves no room on the media of " + Mm(static_cast<double>(media)));
      } else {
        // Ceiling of (height + 1) / (usable - overlap). With media 60000, overlap 500 and no
        // frame, usable is 59980 and each step is 59480; a height of 100000 needs 159480 / 59480 =
        // 2 rows.
        const int64_t rows = (e.height() + 1 + (usable - overlap) - 1) / (usable - overlap);
        if (rows > kMaxPanelCells)
          return fail(kImportSettings, "the work needs " + std::to_string(rows) + " rows of panels; at most " +
                                           std::to_string(kMaxPanelCells) + " can be cut");
        job.rowBounds = Bounds(e.height(), static_cast<int>(rows));
        // Auto mode plans a single column spanning the whole width.
        job.columnBounds = Bounds(e.width(), 1);
      }
    } else {
      job.rowBounds = Bounds(e.height(), s.panelRows);
      job.columnBounds = Bounds(e.width(), s.panelColumns);
      // Each row band plus its overlap and frame, together with the slack, must fit on the media.
      const int64_t widest = WidestBand(job.rowBounds, overlap) + framed;
      if (media > 0 && widest + kPanelSlack > media)
        return fail(kImportTooWide, std::to_string(s.panelRows) + " rows make panels " + Mm(static_cast<double>(widest)) +
                                        " wide across the media, the media " + Mm(static_cast<double>(media)) +
                                        ": use more rows, or --panels auto");
    }
    // Written to the header only when there are row boundaries.
    job.overlap = static_cast<int32_t>(overlap);
  }
  WriteJobHeader(job, &image->header);
  return kImportDone;
}

}  // namespace svgimport
