// The plot data file writer: a path list and a header block into a file.
#include <string>
#include <vector>

#include "platform/api/files.h"
#include "plotdata/plot_text.h"
#include "plotdata/plotdata.h"

// Copies the list into a plottext::PlotImage and lets EncodePlotBytes produce the bytes, so the
// file layout is the same as the text tool's.
int WritePlotFile(const char* fileName, const HeaderBlock* header, const PathRecord* list,
                  int32_t headerLength) {
  if (!fileName) return 0;
  plottext::PlotImage image;
  // With a null header the image keeps its zero-filled block.
  if (header) image.header = *header;
  image.headerLength = headerLength;
  for (const PathRecord* path = list; path; path = path->next) {
    plottext::PathImage p;
    // The file holds the number minus one in 16 bits.
    p.value = static_cast<int16_t>(path->number - 1);
    p.left = path->left;
    p.top = path->top;
    p.right = path->right;
    p.bottom = path->bottom;
    for (const PointRecord* q = path->firstPoint; q; q = q->next) {
      plottext::PointImage point;
      point.kind = static_cast<uint8_t>(q->kind);
      // All three pairs are copied whatever the kind, so the -1 in unused pairs is written too.
      for (int k = 0; k < 3; ++k) {
        point.x[k] = q->x[k];
        point.y[k] = q->y[k];
      }
      p.points.push_back(point);
    }
    image.paths.push_back(std::move(p));
  }
  std::vector<uint8_t> bytes;
  std::string error;
  // Fails here for a path over 65535 points or a negative header length.
  if (!plottext::EncodePlotBytes(image, &bytes, &error)) return 0;
  // FileWrite takes an int count, so larger images are refused before the file is created.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return 0;

  FileHandle f = FileCreate(fileName);
  if (f == kInvalidFile) return 0;
  const int n = static_cast<int>(bytes.size());
  const bool written = FileWrite(f, bytes.data(), n) == n;
  // The file is closed even after a short write; both must succeed for 1.
  const bool closed = FileClose(f) == 0;
  return written && closed ? 1 : 0;
}
