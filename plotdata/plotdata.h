// Plot data: the path store (paths and their points in memory), the reader of
// plot data files and their writer.
//
// Coordinates are signed 32-bit whole numbers in 1/100 mm; y points up. A box
// is left (smallest x), top (largest y), right (largest x), bottom (smallest y).
#pragma once

#include <cstdint>

struct HeaderBlock;

// ---- nodes ----

struct PointRecord {
  int32_t x[3];  // x of the coordinate pairs 0, 1, 2
  int32_t y[3];  // y of the coordinate pairs 0, 1, 2
  char kind;     // what the point is (see PointClassOf); 'Z' in a fresh node
  PointRecord* next;
  PointRecord* prev;
};

struct PathRecord {
  int32_t number;  // path value of the file plus one
  int32_t left, top, right, bottom;
  char kind;  // 'N' ordinary, 'R' cut frame, 'M' invisible layout frame
  PointRecord* firstPoint;  // null for a path without points
  PointRecord* lastPoint;
  PathRecord* next;
  PathRecord* prev;
};

struct PlotBox {
  int32_t left, top, right, bottom;
};

// How many coordinate pairs of a point carry data, by its kind letter.
enum PointClass {
  kPointOther = 0,   // no coordinates: neither moved nor bounded
  kPointSingle = 1,  // 'L'..'W', 'l', 'm', 'q': pair 0 is the point
  kPointCurve = 2,   // 'C', 'c': control points in pairs 0 and 1, end point in pair 2
};
inline PointClass PointClassOf(char kind) {
  const unsigned char k = static_cast<unsigned char>(kind);
  if (k == 'C' || k == 'c') return kPointCurve;
  if ((k >= 'L' && k <= 'W') || k == 'l' || k == 'm' || k == 'q') return kPointSingle;
  return kPointOther;
}

// Start values of the box walks: a list without bounded points keeps them.
inline constexpr int32_t kBoundsStartLow = 200000000;  // left, bottom
inline constexpr int32_t kBoundsStartHigh = 0;         // right, top

// ---- path store ----
// Nodes come from the heap one at a time. Every walk is a loop over the
// list (no recursion), so lists of any length are safe.

// A fresh path: number 0, box 0 0 0 0, kind 'N', no points, no links. Null
// when memory is exhausted.
PathRecord* NewPath();
// A fresh path with the number, kind and box of `path`, without points and
// links. Null when memory is exhausted.
PathRecord* NewPathLike(const PathRecord* path);
// A fresh point: every coordinate -1, kind 'Z', no links. Null when memory
// is exhausted.
PointRecord* NewPoint();
// Releases one point node (its neighbours are not touched).
void FreePoint(PointRecord* point);
// Links a point after the last point of the path.
void AppendPoint(PathRecord* path, PointRecord* point);
// Links one path after last (the list's tail; null for an empty list, when
// path becomes head) as the new tail. Updates head and last.
void AppendPath(PathRecord*& head, PathRecord*& last, PathRecord* path);
// Releases every point of the path (from firstPoint on); the path is left
// without points.
void FreePoints(PathRecord* path);
// Releases every path of the list from `list` on, with its points. A null
// list does nothing.
void FreePaths(PathRecord* list);

// A copy of one path with all its points, unlinked from any list: kind and
// pair 0 of every point, pairs 1 and 2 of curve points; the unused pairs of
// other points keep -1. Null when memory is exhausted (nothing is left over).
PathRecord* CopyPath(const PathRecord* path);
// A deep copy of the list. Null for a null list or when memory is exhausted
// (a partial copy is released).
PathRecord* CopyPaths(const PathRecord* list);

// Recomputes the box of every path of the list from its points; curves count
// with their subdivided shape. Pumps one window message per path.
void PathBounds(PathRecord* list);
// The box of the whole list from the paths' boxes. Pumps one message per path.
void PlotBounds(const PathRecord* list, PlotBox* box);
// Adds (dx, dy) to every point of the list (all three pairs of a curve, pair 0
// of a single point) and to `box` (may be null). The paths' boxes are not
// changed: callers recompute them. Returns 1, or 0 when dx and dy are both 0
// or the list is null (then nothing changes). Pumps one message per path.
int MovePaths(PathRecord* list, PlotBox* box, int32_t dx, int32_t dy);
// Appends count - 1 copies of the plot after the list's last path, each
// stacked upward by the plot's top plus `gap` over the one below. Returns 1,
// or 0 when memory is exhausted (the copies appended so far stay).
int ReplicatePaths(PathRecord* list, int count, int32_t gap);
// Moves the plot to (margin, margin) and appends a closed rectangular frame
// path (kind 'R') around it with the margin on every side. With nearest 1 the
// frame starts at the corner nearest to where the plot ends, else at the
// lower right corner. Returns 1, or 0 for a null list or exhausted memory.
int AddFramePath(PathRecord* list, int32_t margin, int nearest);
// As AddFramePath, with the frame path of the given kind ('M': a frame that
// only fixes the extent of the work and is never cut).
int AddFramePathOfKind(PathRecord* list, int32_t margin, int nearest, char kind);

// ---- reader ----

// The read block size of the reader.
inline constexpr int kReadBlockSize = 32768;

// Reads the plot data file named by the job's listEntry.dataFileName: loads
// the header chunk into the job's HeaderBlock (allocated on the first job and
// kept) and appends the path records to the job's `paths` (null on entry),
// then moves the plot so that its smallest x and y are 0. A text field of the
// block that the chunk fills always ends within its field. Returns 1 when both
// were loaded; 0 when the file cannot be opened or its name is not a full
// path (with a beep), is not a plot
// data file, promises more bytes than it holds, or memory is exhausted. A
// partly built list stays in the job's `paths` for the caller to free.
int ReadPlotFile();
// The next n bytes of the open plot data file into dest, through the read
// buffer. Returns n, or -1 when the file ends before n bytes (dest then holds
// nothing meaningful). Only valid while ReadPlotFile runs.
int ReadBytes(void* dest, int n);
// Scans the next bytes of the open file for the four characters of tag, taking
// at most `limit` bytes. A byte that breaks a partial match is not tried as
// the start of a new one. Returns 1 when found (the next byte is the one after
// the tag), else 0. Only valid while ReadPlotFile runs.
int FindTag(const char* tag, int64_t limit);
// Reads one path record of the open file, appends it to the job's `paths` and
// adds its length in bytes to *consumed. Returns 1, or 0 when the file ends
// early or memory is exhausted. Only valid while ReadPlotFile runs.
int ReadPathRecord(int64_t* consumed);

// ---- writer ----

// Writes a plot data file: a header chunk of headerLength bytes (4387 is the
// whole block; shorter chunks carry its start, longer ones are padded with
// zeros; header may be null for a zero block), then the path records of the
// list (path value = number - 1, boxes as they stand). Returns 1, or 0 when
// the file cannot be written or a path holds more than 65535 points.
int WritePlotFile(const char* fileName, const HeaderBlock* header, const PathRecord* list,
                  int32_t headerLength = 4387);
