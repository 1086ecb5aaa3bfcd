// One job: options, device family, port, the working copy of the paths, the
// layout (copies one after another, panels, or copies across the media), the
// plots and the end-of-job command.
#include "engine/job.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "device/device.h"
#include "dialects/dialect.h"
#include "engine/arc_emit.h"
#include "engine/engine.h"
#include "engine/moves.h"
#include "engine/vector_output.h"
#include "output/output.h"
#include "panels/panels.h"
#include "platform/api/messages.h"
#include "platform/api/resources.h"
#include "platform/api/ui.h"
#include "plotdata/plotdata.h"
#include "records/operating_modes.h"
#include "records/records.h"
#include "records/window_commands.h"
#include "records/text_field.h"

namespace {

constexpr unsigned kStringNextPlotCaption = 81;
constexpr unsigned kStringNextPlotText = 86;
constexpr int16_t kDefaultSegmentLength = 120;
constexpr int kBoundsEntries = 50;
constexpr int32_t kBoundsEnd = -1;

constexpr char kThreeDTag[] = "(3D:";
constexpr size_t kThreeDTagLength = sizeof kThreeDTag - 1;

JobRecord& Job() {
  return *gRecords->job;
}
HeaderBlock& Header() {
  return *gRecords->job->header;
}

// While set, the layout makes every split and frame of the job and sends
// nothing (see SplitsFit).
bool rehearsing = false;

void SendBusyTick() {
  SendWindowMessage(gRecords->app->ownerWindow, kMsgCommand, kCommandBusyTick, 0);
}

// Boundaries and overlaps come from the file: sums are held within 32 bits.
int32_t AddClamped(int64_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

int32_t ColumnBound(int i) {
  return Header().columnBounds(static_cast<size_t>(i));
}
int32_t RowBound(int i) {
  return Header().rowBounds(static_cast<size_t>(i));
}
void SetColumnBound(int i, int32_t v) {
  Header().set(hdr::columnBounds, static_cast<size_t>(i), v);
}

bool Selected(int column, int row) {
  return Header().panelSelect(static_cast<size_t>(column), static_cast<size_t>(row));
}

// Rows of the panel grid: row r runs while boundary r+1 is not the end mark.
// The table has been checked to hold its end mark (PanelGridIsValid).
int RowCount() {
  int r = 0;
  while (r + 1 < kBoundsEntries && RowBound(r + 1) != kBoundsEnd) ++r;
  return r;
}

int ColumnCount() {
  return std::clamp<int>(Header().panelColumns(), 0, kBoundsEntries);
}

bool PanelsOn() {
  return Header().panels() != 0;
}
bool ColumnPanelsOn() {
  return PanelsOn() && Header().panelColumns() >= 2;
}

// Whether the panel tables can be walked without reading past them: rows end
// with their mark within the table, the columns in use have a boundary on
// both sides, and boundaries increase. A file that breaks this is refused
// before anything is sent, rather than cut at boundaries that make no sense.
bool PanelGridIsValid() {
  const HeaderBlock& h = Header();
  if (h.copiesAcross() == 0 && PanelsOn()) {
    const int rows = RowCount();
    if (rows + 1 >= kBoundsEntries) return false;  // no end mark in the table
    for (int r = 0; r < rows; ++r)
      if (RowBound(r) == kBoundsEnd || RowBound(r + 1) <= RowBound(r)) return false;
  }
  if (ColumnPanelsOn()) {
    const int n = h.panelColumns();
    if (n >= kBoundsEntries) return false;  // boundary n must lie inside the table
    for (int c = 0; c < n; ++c)
      if (ColumnBound(c) == kBoundsEnd || ColumnBound(c + 1) <= ColumnBound(c)) return false;
  }
  return true;
}

void ShowPanelGridError() {
  ShowMessageBox(gRecords->app->ownerWindow,
                 "The panel boundaries of this job do not increase or do not end within "
                 "their table. Nothing was sent.",
                 "Cutter - Panels", kMbOk | kMbIconExclamation);
}

// The edge pairs that start one crossing later (or earlier): pairs and gaps
// swap, other modes stay.
int32_t OtherEdgePairs(int32_t edgeMode) {
  if (edgeMode == kEdgeJoinPairs) return kEdgeJoinGaps;
  if (edgeMode == kEdgeJoinGaps) return kEdgeJoinPairs;
  return edgeMode;
}

// Moves the list so that its box starts at (0, 0); box gets the moved box.
void MoveToOrigin(PathRecord* list, PlotBox* box) {
  PathBounds(list);
  PlotBounds(list, box);
  MovePaths(list, box, -box->left, -box->bottom);
  PathBounds(list);
}

// Right shift of the column boundaries 1..n that makes room for the cut
// frame's margin on the left and on the right of the grid.
void ShiftColumnsForFrame() {
  const int n = ColumnCount();
  if (n >= kBoundsEntries) return;
  const int32_t margin = Header().frameMargin();
  for (int i = 1; i <= n; ++i) SetColumnBound(i, AddClamped(ColumnBound(i), margin));
  SetColumnBound(n, AddClamped(ColumnBound(n), margin + 10));
}

// The rule shared by the panel and across layouts: several single sheets are
// asked for one by one.
void AskForSeveralSheets() {
  HeaderBlock& h = Header();
  if (Job().plotsLeft > 1 && h.sheetMode() == 1 && h.askBeforePlot() == 0)
    h.set(hdr::askBeforePlot, int16_t{1});
}

// Owns the working copy; FreePaths when it goes out of scope.
struct PathList {
  PathRecord* head = nullptr;
  PathList() = default;
  explicit PathList(PathRecord* h) : head(h) {}
  ~PathList() { FreePaths(head); }
  PathList(const PathList&) = delete;
  PathList& operator=(const PathList&) = delete;
  void Reset(PathRecord* h) {
    FreePaths(head);
    head = h;
  }
};

// Result of a layout: go on, stop with 0, or no working copy (-6).
enum class LayoutResult { kDone, kFailed, kNoCopy };

// A working copy of the job's list, prepared as every layout expects it:
// family 9 scaled to the roll, and the invisible layout frame when the grid
// has several columns and no cut frame. Null when a node cannot be made.
PathRecord* MakeWorkingCopy(const PathRecord* head, bool* layoutFrameAdded) {
  PathList copy(CopyPaths(head));
  if (!copy.head) return nullptr;
  HeaderBlock& h = Header();
  PlotBox box{};
  if (JobDialect().fitsRollHeight) {
    MoveToOrigin(copy.head, &box);
    const double height = box.top - box.bottom;
    // An empty or flat plot has no height to scale to.
    if (height > 0) {
      const RgRecord& rg = *gRecords->rg;
      const double f = rg.rgB * rg.rgC / height;
      ScalePaths(copy.head, &box, f, f);
      MoveToOrigin(copy.head, &box);
    }
  }
  *layoutFrameAdded = false;
  if (h.cutFrame() == 0 && h.panelColumns() > 1) {
    if (!AddLayoutFrame(copy.head, 0, h.sheetMode())) return nullptr;
    MoveToOrigin(copy.head, &box);
    *layoutFrameAdded = true;
  }
  PathRecord* result = copy.head;
  copy.head = nullptr;
  return result;
}

// A. Copies one after another.
LayoutResult LayoutCopies(PathList& copy) {
  HeaderBlock& h = Header();
  Job().plotsLeft = h.copies();
  while (h.copies() > 0) {
    h.set(hdr::copies, static_cast<int16_t>(h.copies() - 1));
    if (!PlotPass(copy.head, 0, 1)) return LayoutResult::kFailed;
    // The first pass appended the cut frame to the list.
    h.set(hdr::cutFrame, int16_t{0});
  }
  return LayoutResult::kDone;
}

// B. Panels: each selected row is cut out of the work, then PlotPass cuts it
// into its selected columns.
LayoutResult LayoutPanels(PathList& copy, bool layoutFrameAdded) {
  HeaderBlock& h = Header();
  JobRecord& job = Job();
  const int rows = RowCount();
  const int columns = ColumnCount();

  int selected = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (Selected(c, r)) ++selected;
  if (h.copies() > 0) selected *= h.copies();
  job.plotsLeft = selected;
  AskForSeveralSheets();
  if (h.cutFrame()) ShiftColumnsForFrame();

  while (h.copies() > 0) {
    h.set(hdr::copies, static_cast<int16_t>(h.copies() - 1));
    for (int r = 0; r < rows; ++r) {
      bool any = false;
      for (int c = 0; c < columns && !any; ++c) any = Selected(c, r);
      if (any) {
        // The layout frame closes the grid's outline itself: the edge pairs
        // along the row's cut lines then start one crossing later.
        const int32_t edgeMode =
            layoutFrameAdded ? OtherEdgePairs(h.panelEdgeMode()) : h.panelEdgeMode();
        PathList rowList(SplitRow(copy.head, RowBound(r),
                                  AddClamped(RowBound(r + 1), h.rowOverlap() / 100), edgeMode));
        if (!rowList.head) return LayoutResult::kFailed;
        if (h.cutFrame()) {
          if (!AddFramePath(rowList.head, h.frameMargin(), h.sheetMode()))
            return LayoutResult::kFailed;
          if (h.askBeforePlot() && job.cutAfterPlot == 0)
            h.set(hdr::panelEdgeMode, static_cast<int16_t>(kEdgeJoinPairs));
        }
        PathBounds(rowList.head);
        if (!PlotPass(rowList.head, r, 1)) return LayoutResult::kFailed;
      }
      PumpMessage();
    }
    PumpMessage();
  }
  return LayoutResult::kDone;
}

// C. Copies side by side across the media width, as many per pass as fit.
LayoutResult LayoutAcross(PathList& copy, const PathRecord* head) {
  HeaderBlock& h = Header();
  JobRecord& job = Job();
  h.set(hdr::originX, 0.0f);
  h.set(hdr::originY, 0.0f);
  if (h.cutFrame() && !AddFramePath(copy.head, h.frameMargin(), h.sheetMode()))
    return LayoutResult::kNoCopy;
  PlotBox box{};
  PathBounds(copy.head);
  PlotBounds(copy.head, &box);

  const int copies = h.copies();
  // No copies asked for: nothing is cut, as in the other layouts.
  if (copies <= 0) {
    job.plotsLeft = 0;
    return LayoutResult::kDone;
  }
  const int64_t g = (h.copyGap() / 100) * 100;
  const int64_t m = (static_cast<int64_t>(h.mediaWidth()) / 1000) * 1000;
  const int64_t step = box.top + g;
  int perRow, passes, rest;
  if (step <= 0 || copies * step < m) {
    perRow = copies;
    passes = 1;
    rest = 0;
  } else {
    // One copy taller than the media still gets a pass of its own.
    perRow = static_cast<int>(std::clamp<int64_t>(m / step, 1, copies));
    passes = copies / perRow;
    rest = copies % perRow;
  }
  if (h.cutFrame() && PanelsOn() && h.panelColumns() > 1) ShiftColumnsForFrame();
  job.plotsLeft = passes + (rest ? 1 : 0);
  if (PanelsOn()) job.plotsLeft *= h.panelColumns();
  AskForSeveralSheets();

  if (!ReplicatePaths(copy.head, perRow, static_cast<int32_t>(g))) return LayoutResult::kFailed;
  // With relative coordinates the later passes go on from where the device is.
  const int laterInit = h.relative() ? 0 : 1;
  for (int p = 0; p < passes; ++p)
    if (!PlotPass(copy.head, 0, p == 0 ? 1 : laterInit)) return LayoutResult::kFailed;

  if (rest) {
    bool layoutFrame = false;
    copy.Reset(MakeWorkingCopy(head, &layoutFrame));
    if (!copy.head) return LayoutResult::kNoCopy;
    if (h.cutFrame() && !AddFramePath(copy.head, h.frameMargin(), h.sheetMode()))
      return LayoutResult::kNoCopy;
    if (!ReplicatePaths(copy.head, rest, static_cast<int32_t>(g))) return LayoutResult::kFailed;
    if (!PlotPass(copy.head, 0, laterInit)) return LayoutResult::kFailed;
  }
  return LayoutResult::kDone;
}

}  // namespace

void ApplyThreeDOption() {
  JobRecord& job = Job();
  DeviceSettings& s = job.settings;
  char* text = job.deviceText;
  char* at = text ? std::strstr(text, kThreeDTag) : nullptr;
  if (!at) {
    s.threeD = 0;
    return;
  }
  char* argStart = at + kThreeDTagLength;
  char* close = std::strchr(argStart, ')');
  char* end = close ? close : argStart + std::strlen(argStart);
  const std::string arg(argStart, end);
  // Cut the whole option out: the text after it moves up.
  char* after = close ? close + 1 : end;
  std::memmove(at, after, std::strlen(after) + 1);

  HeaderBlock& h = Header();
  const std::string terminator(FieldText(h.terminator(), hdr::terminator.size));
  const char c = arg.size() > 1 ? arg[1] : '\0';
  std::string upTail(FieldText(h.separator(), hdr::separator.size));
  if (arg.size() > 4) upTail += arg.substr(4);
  CopyText(s.penDownTail3D, sizeof s.penDownTail3D, terminator);
  // The terminator keeps its part from the first c on: the device's pen-up
  // end carries the third axis, the rest of the terminator follows it.
  size_t from = c ? terminator.find(c) : std::string::npos;
  const std::string shortened = from == std::string::npos ? std::string() : terminator.substr(from);
  CopyText(h.text(hdr::terminator), hdr::terminator.size, shortened);
  upTail += shortened;
  CopyText(s.penUpTail3D, sizeof s.penUpTail3D, upTail);
  s.threeD = 1;
}

int ScalePaths(PathRecord* list, PlotBox* box, double sx, double sy) {
  if ((sx == 0.0 && sy == 0.0) || !list) return 0;
  auto scale = [](int32_t v, double f) {
    double r = std::trunc(v * f);
    if (!(r >= INT32_MIN)) r = INT32_MIN;  // NaN lands here too
    if (r > INT32_MAX) r = INT32_MAX;
    return static_cast<int32_t>(r);
  };
  for (PathRecord* p = list; p; p = p->next) {
    for (PointRecord* pt = p->firstPoint; pt; pt = pt->next) {
      const int pairs = PointClassOf(pt->kind) == kPointCurve    ? 3
                        : PointClassOf(pt->kind) == kPointSingle ? 1
                                                                 : 0;
      for (int i = 0; i < pairs; ++i) {
        pt->x[i] = scale(pt->x[i], sx);
        pt->y[i] = scale(pt->y[i], sy);
      }
    }
    PumpMessage();
  }
  if (box) {
    box->left = scale(box->left, sx);
    box->right = scale(box->right, sx);
    box->top = scale(box->top, sy);
    box->bottom = scale(box->bottom, sy);
  }
  return 1;
}

int AddLayoutFrame(PathRecord* list, int32_t margin, int nearest) {
  if (!AddFramePathOfKind(list, margin, nearest, 'M')) return 0;
  PathBounds(list);  // the paths' boxes after the move to the margin
  return 1;
}

int AskBeforeNextPlot() {
  const PortRecord& port = *gRecords->port;
  if (port.portMode == kPortModeFile) return 1;
  // What waits in the serial buffer reaches the device before the user is asked.
  if (port.portMode == kPortModeCom && JobDialect().usesSerialBuffer && port.bufferCount > 0)
    WriteCommByte(nullptr, 0, 1);
  FlushOutput();  // a parallel port gets the plot before the user is asked
  AppRecord& app = *gRecords->app;
  char text[kMessageTextSize] = {};
  char caption[kMessageTextSize] = {};
  LoadResourceString(app.resourceLibrary, kStringNextPlotText, text, sizeof text);
  LoadResourceString(app.resourceLibrary, kStringNextPlotCaption, caption, sizeof caption);
  const int answer =
      ShowMessageBox(app.mainWindow, text, caption, kMbYesNo | kMbIconQuestion | kMbSystemModal);
  return answer == kIdNo ? 0 : 1;
}

int PlotPass(PathRecord* list, int row, int fullInit) {
  HeaderBlock& h = Header();
  JobRecord& job = Job();
  const int16_t feed = h.feedAddition();
  int32_t overlap = h.columnOverlap() / 100;

  if (!ColumnPanelsOn()) {
    if (rehearsing) return 1;  // nothing is split here
    PlotBox box{};
    MoveToOrigin(list, &box);
    if (h.cutFrame() && !h.copiesAcross() && !h.panels() &&
        !AddFramePath(list, h.frameMargin(), h.sheetMode()))
      return 0;
    SendBusyTick();
    if (!OutputPlot(list, fullInit)) return 0;
    --job.plotsLeft;
    if (h.askBeforePlot() && job.plotsLeft > 0 && !AskBeforeNextPlot()) return 0;
    return 1;
  }

  const int columns = ColumnCount();
  int left = 0;
  for (int c = 0; c < columns; ++c)
    if (Selected(c, row)) ++left;

  int32_t edgeMode;
  if (h.askBeforePlot() == 0 || job.cutAfterPlot) {
    // Panels cut one after another on the roll need no closing edges.
    edgeMode = kEdgeNone;
    overlap = 0;
  } else if (h.cutFrame() == 0) {
    edgeMode = kEdgeJoinGaps;
  } else {
    edgeMode = OtherEdgePairs(h.panelEdgeMode());
  }
  if (h.cutFrame() && h.askBeforePlot() && job.cutAfterPlot == 0) edgeMode = h.panelEdgeMode();

  for (int c = 0; c < columns; ++c) {
    if (!Selected(c, row)) continue;
    PathList strip(
        SplitColumn(list, ColumnBound(c), AddClamped(ColumnBound(c + 1), overlap), edgeMode));
    if (!strip.head) return 0;
    if (h.askBeforePlot() && job.cutAfterPlot == 0 && h.cutFrame() &&
        !AddFramePath(strip.head, h.frameMargin(), h.sheetMode()))
      return 0;
    PlotBox box{};
    PathBounds(strip.head);
    PlotBounds(strip.head, &box);
    // A device that cuts the media after each plot keeps the strip where the
    // grid puts it along the roll.
    const bool keepGridX = JobDialect().cutsMedia && h.cutEachPlot() &&
                           h.feedWithTemplate() && !h.cutFrame();
    MovePaths(strip.head, &box, keepGridX ? -ColumnBound(c) : -box.left, -box.bottom);

    SendBusyTick();
    --left;
    // Strips that follow each other along the roll: only the last one feeds on.
    if (edgeMode == kEdgeNone) h.set(hdr::feedAddition, left == 0 ? feed : int16_t{0});
    if (!rehearsing && !OutputPlot(strip.head, fullInit)) return 0;
    --job.plotsLeft;
    const bool lastColumn = c == h.panelColumns() - 1;
    const bool ask = job.plotsLeft > 0 &&
                     ((lastColumn && h.askBeforePlot()) || h.sheetMode() == 1 || job.cutAfterPlot);
    if (ask && !rehearsing && !AskBeforeNextPlot()) return 0;
    SendBusyTick();
    strip.Reset(nullptr);
    PumpMessage();
  }
  return 1;
}

int FinishJob() {
  return JobDialect().endJob();
}

namespace {

// A job stopped by the user (the job list, Ctrl-C, a signal) ends between
// two commands with the knife up: the command the port was in the middle of
// is finished, the family's pen-up follows, and the port drains before it
// closes (a cutter that takes nothing more ends that at DEVICETIMEOUT, a
// second stop at once). A lost cutter gets nothing more, and a job that sent
// nothing yet has no knife to lift. The acknowledged protocols (families 7
// and 8) and family 9 end on their own blocks.
void CloseAfterFailure(uint64_t handedAtOpen) {
  AppRecord& app = *gRecords->app;
  const PortRecord& port = *gRecords->port;
  JobRecord& job = Job();
  const bool lifts = JobDialect().liftsAfterStop;
  const bool sentSome = OutputBytesHanded() != handedAtOpen || OutputBytesWaiting() > 0;
  if (app.cancelJob && lifts && sentSome && !port.linkDown && port.linkError == 0) {
    // A cutter that takes nothing more is not waited for long: the user
    // stopped. The grace counts from the last byte the cutter took, and is
    // long enough for a slow cutter that holds the sender off (XOFF) while it
    // works through what the port already holds (a 1000 B/s cutter behind a
    // pseudo-terminal needed more than 3 s); a second stop ends at once.
    constexpr int32_t kStopGraceMs = 10000;
    SetStopGrace(kStopGraceMs);
    app.cancelJob = 0;
    if (FinishStoppedCommand() && !app.cancelJob) {
      WriteMove(job.currentX, job.currentY, 'U');
      if (port.portMode == kPortModeCom && port.bufferCount > 0 && !app.cancelJob)
        WriteCommByte(nullptr, 0, 1);
    }
    if (!app.cancelJob) CloseOutput();
    SetStopGrace(0);
    app.cancelJob = 1;
  }
  CloseOutput();
}

}  // namespace

namespace {

// The working copy laid out and output as the header asks.
LayoutResult LayOut(const PathRecord* head) {
  HeaderBlock& h = Header();
  bool layoutFrameAdded = false;
  PathList copy(MakeWorkingCopy(head, &layoutFrameAdded));
  if (!copy.head) return LayoutResult::kNoCopy;

  PlotBox box{};
  PathBounds(copy.head);
  PlotBounds(copy.head, &box);
  const int32_t width = box.right;
  // The last column boundary reaches past the work, so that nothing is lost
  // at the right edge of the grid. (Entry 0 has no boundary before it.)
  for (int i = 1; i < kBoundsEntries; ++i)
    if (ColumnBound(i) == kBoundsEnd && ColumnBound(i - 1) < width)
      SetColumnBound(i - 1, AddClamped(width, 1));

  if (h.copiesAcross()) return LayoutAcross(copy, head);
  if (h.panels()) return LayoutPanels(copy, layoutFrameAdded);
  return LayoutCopies(copy);
}

// Panels are split while they are cut, and a split can fail: a path that
// crosses one cut line more often than the splitter follows, or memory. Met
// on the third panel, that would leave a job cut in part. So a job with
// panels first goes through its whole layout with nothing sent, and one
// that cannot be split is refused before its first byte. The header and the
// plot count are put back afterwards: the layout changes them as it goes.
bool SplitsFit(const PathRecord* head) {
  if (!PanelsOn()) return true;  // nothing else is split
  HeaderBlock& h = Header();
  JobRecord& job = Job();
  const std::vector<uint8_t> header(std::begin(h.raw), std::end(h.raw));
  const int32_t plotsLeft = job.plotsLeft;
  rehearsing = true;
  const LayoutResult result = LayOut(head);
  rehearsing = false;
  std::copy(header.begin(), header.end(), std::begin(h.raw));
  job.plotsLeft = plotsLeft;
  // A working copy that cannot be made fails the job as it always did.
  if (result != LayoutResult::kFailed) return true;
  const int32_t error = gRecords->app->splitError;
  std::string text = "The panels of this job could not be laid out";
  if (error == kSplitTooManyCrossings)
    text = "A path of this job crosses a panel boundary more often than the panels can be cut: "
           "at most " + std::to_string(kColumnPathCrossings) +
           " times for one path on a column boundary, " + std::to_string(kColumnLineCrossings) +
           " times for all paths on one column boundary, " + std::to_string(kRowPathCrossings) +
           " on a row boundary";
  else if (error == kSplitNoMemory)
    text += " (out of memory)";
  text += ". Nothing was sent.";
  ShowMessageBox(gRecords->app->ownerWindow, text.c_str(), "Cutter - Panels",
                 kMbOk | kMbIconExclamation);
  return false;
}

}  // namespace

int ProcessJob(PathRecord* head) {
  JobRecord& job = Job();
  if (!job.header) return kJobNoDeviceText;
  HeaderBlock& h = *job.header;
  DeviceSettings& s = job.settings;

  ReadHeaderOptions(h);
  if (!LoadDeviceText()) return kJobNoDeviceText;
  ApplyThreeDOption();
  const int rgRequested = ReadDeviceOptionsAskingRotary(job.deviceText);
  if (s.bsGiven || s.ocGiven) s.bhMode = kBhChords;
  if (h.segmentLength() < 1) h.set(hdr::segmentLength, kDefaultSegmentLength);

  DecideDeviceFamily(rgRequested);
  if ((h.copiesAcross() || h.copies() > 1) && !JobDialect().cutsMedia)
    h.set(hdr::sheetMode, int16_t{0});
  const bool cutEach = h.cutEachPlot() && !h.feedWithTemplate();
  if (cutEach) h.set(hdr::askBeforePlot, int16_t{1});
  job.cutAfterPlot = cutEach ? 1 : 0;

  if (!PanelGridIsValid()) {
    ShowPanelGridError();
    return kJobFailed;
  }

  if (!SplitsFit(head)) return kJobFailed;

  const uint64_t handedAtOpen = OutputBytesHanded();
  if (OpensPort(s.opMode) && !job.continuationJob) {
    if (OpenOutput() <= 0) {
      CloseOutput();  // whatever the opening left open
      return kJobFailed;
    }
  }
  SendBusyTick();
  if (cutEach) h.set(hdr::askBeforePlot, int16_t{1});

  const LayoutResult result = LayOut(head);
  if (result != LayoutResult::kDone) {
    CloseAfterFailure(handedAtOpen);
    return result == LayoutResult::kNoCopy ? kJobNoWorkingCopy : kJobFailed;
  }

  if (!FinishJob()) {
    CloseAfterFailure(handedAtOpen);
    return kJobFailed;
  }
  if (ClosesAfterJob(s.opMode)) CloseOutput();
  // The close waits for the port to pass on what it holds: a cutter that
  // stopped taking data ends that wait, and the job is not done.
  if (OutputGivenUp()) return kJobFailed;
  return kJobDone;
}
