/*
 * Builds the knife test cut as plot images in data units of 1/100 mm. BuildTestCut parses the
 * profile into a base image, sets one copy with no frame or panels, and copies it into each job: a
 * pressure job at originX 0 and, when an offset is known, five figures at originX 25, 40, 55, 70
 * and 85 mm. Each figure's description gets its own option SM from WithKnifeOffset; KnifeOffsetOf
 * reads the offset back out.
 */
#include "tools/queue/test_cut.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "import/import.h"
#include "numbers/numbers.h"

namespace testcut {
namespace {

plottext::PointImage Point(uint8_t kind, int32_t x, int32_t y) {
  plottext::PointImage p;
  p.kind = kind;
  p.x[0] = x;
  p.y[0] = y;
  return p;
}

// A path through the points; closed ones end where they began.
plottext::PathImage Polyline(int16_t value, const std::vector<std::pair<int32_t, int32_t>>& pts,
                             bool closed) {
  plottext::PathImage path;
  path.value = value;
  // The bounding box starts at the first point and grows with each one; top takes the largest y
  // and bottom the smallest.
  path.left = path.right = pts.front().first;
  path.top = path.bottom = pts.front().second;
  for (size_t i = 0; i < pts.size(); ++i) {
    path.points.push_back(Point(i == 0 ? 'M' : 'L', pts[i].first, pts[i].second));
    path.left = std::min(path.left, pts[i].first);
    path.right = std::max(path.right, pts[i].first);
    path.bottom = std::min(path.bottom, pts[i].second);
    path.top = std::max(path.top, pts[i].second);
  }
  // A closed path repeats its first point as a last 'L', so a three-point triangle holds four
  // points.
  if (closed) path.points.push_back(Point('L', pts.front().first, pts.front().second));
  return path;
}

plottext::PathImage Square(int16_t value, int32_t size) {
  return Polyline(value, {{0, 0}, {size, 0}, {size, size}, {0, size}}, true);
}

// The inner shapes come first: cut after the outline, a loose piece could
// shift under the knife.
std::vector<plottext::PathImage> PressurePattern() {
  // An equilateral triangle 10 mm wide, centred in the square.
  const int32_t base = kPressureSquare / 2;
  // With kPressureSquare 2000: base 1000, x0 500, y0 600, apex 600 + lround(866.03) = 1466, so the
  // triangle spans x 500..1500 and y 600..1466 inside the 0..2000 square.
  const int32_t x0 = (kPressureSquare - base) / 2;
  const int32_t y0 = kPressureSquare * 3 / 10;
  const int32_t apex = y0 + static_cast<int32_t>(std::lround(base * std::sqrt(3.0) / 2));
  return {Polyline(0, {{x0, y0}, {x0 + base, y0}, {x0 + base / 2, apex}}, true),
          Square(1, kPressureSquare)};
}

// A 10 mm square (right angles) around a dart with a 30 degree tip (sharp
// corners), and `notches` short cuts below the square.
std::vector<plottext::PathImage> OffsetFigure(int notches) {
  const int32_t half = 200;  // half the dart's base; tip 30 degrees: height = half / tan(15)
  // 200 / tan(15 degrees) = 200 / 0.2679, about 746, so from y0 130 the tip reaches 876, inside
  // the 1000-unit square.
  const int32_t height = static_cast<int32_t>(std::lround(half / std::tan(15.0 * 3.14159265358979 / 180)));
  const int32_t cx = kFigureSquare / 2, y0 = 130;
  std::vector<plottext::PathImage> paths = {
      Polyline(0, {{cx - half, y0}, {cx + half, y0}, {cx, y0 + height}}, true),
      Square(1, kFigureSquare)};
  for (int i = 0; i < notches; ++i) {
    // Notches stand at x 100, 250, 400, ... and run from y -300 to -100, below the square; each
    // has its own path value 2 + i.
    const int32_t x = 100 + i * 150;
    paths.push_back(Polyline(static_cast<int16_t>(2 + i), {{x, -100 - kNotchLength}, {x, -100}},
                             false));
  }
  return paths;
}

// The description with its option SM set to the offset (added when absent).
bool WithKnifeOffset(const char* description, int32_t offset, std::string* out,
                     std::string* error) {
  std::string text = description;
  const size_t at = text.find("(SM:");
  char option[96];
  if (at == std::string::npos) {
    // Offset 25 gives "(SM:0.35,25,0)" put in front of the old text.
    std::snprintf(option, sizeof option, "(SM:%.2f,%d,0)", kDefaultCornerAngle, offset);
    text = option + text;
  } else {
    const size_t end = text.find(')', at);
    if (end == std::string::npos) {
      *error = "the profile's option SM is not closed with ')'";
      return false;
    }
    // Keep the corner angle and the third value; replace the offset.
    const std::string body = text.substr(at + 4, end - at - 4);
    const size_t comma1 = body.find(',');
    // With one value the whole body is the angle; with one or two values the third part becomes
    // "0".
    const size_t comma2 = comma1 == std::string::npos ? comma1 : body.find(',', comma1 + 1);
    const std::string angle = body.substr(0, comma1);
    const std::string rest = comma2 == std::string::npos ? "0" : body.substr(comma2 + 1);
    std::snprintf(option, sizeof option, "(SM:%s,%d,%s)", angle.c_str(), offset, rest.c_str());
    text = text.substr(0, at) + option + text.substr(end + 1);
  }
  // A free byte must stay for the terminating NUL, so a text as long as the field is refused.
  if (text.size() >= hdr::description.size) {
    *error = "the description has no room for the knife offset";
    return false;
  }
  *out = text;
  return true;
}

}  // namespace

int32_t KnifeOffsetOf(const char* description) {
  const char* at = std::strstr(description, "(SM:");
  if (at == nullptr) return -1;
  const char* comma = std::strchr(at, ',');
  const char* close = std::strchr(at, ')');
  if (comma == nullptr || (close != nullptr && comma > close)) return -1;
  int32_t offset = 0;
  // The offset is read from after the first comma up to ')' or, without one, the string's end; a
  // read that ReadInt32 rejects gives -1.
  const char* end = close != nullptr ? close : comma + std::strlen(comma);
  if (ReadInt32(comma + 1, end, &offset) == 0) return -1;
  return offset;
}

bool BuildTestCut(const std::string& profileText, double offsetMm, std::vector<TestCutJob>* jobs,
                  std::string* error) {
  jobs->clear();
  plottext::PlotImage base;
  if (svgimport::ParseProfile(profileText, &base, error) != svgimport::kImportDone) return false;
  // One copy, no frame, no panels: the pattern as drawn.
  base.header.set(hdr::copies, int16_t{1});
  base.header.set(hdr::copiesAcross, int16_t{0});
  base.header.set(hdr::cutFrame, int16_t{0});
  base.header.set(hdr::panels, int16_t{0});

  TestCutJob pressure;
  pressure.name = "Test cut: pressure";
  pressure.image = base;
  pressure.image.header.set(hdr::originX, 0.0f);
  pressure.image.paths = PressurePattern();
  jobs->push_back(pressure);

  // Millimetres become data units (0.25 mm gives 25); -1 means the profile's own SM must supply
  // the offset.
  int32_t middle = offsetMm > 0 ? static_cast<int32_t>(std::lround(offsetMm * 100)) : -1;
  if (middle < 0) {
    // A description that starts with an include reference and holds no SM cannot give the offset,
    // so the call fails with no jobs.
    if (std::strncmp(base.header.description(), "(FI:", 4) == 0 &&
        KnifeOffsetOf(base.header.description()) < 0) {
      *error = "the profile reads its description from an include file; give the knife offset "
               "with --knife-offset MM";
      jobs->clear();
      return false;
    }
    middle = KnifeOffsetOf(base.header.description());
  }
  if (middle <= 0) return true;  // no drag knife: the pressure test alone
  for (int k = 1; k <= kFigures; ++k) {
    TestCutJob figure;
    // A middle of 25 steps to 13, 19, 25, 31 and 38; the floor of 1 keeps a tiny middle from
    // giving offset 0.
    figure.knifeOffset = std::max<int32_t>(1, static_cast<int32_t>(std::lround(middle * kOffsetSteps[k - 1])));
    figure.image = base;
    std::string description;
    if (!WithKnifeOffset(base.header.description(), figure.knifeOffset, &description, error)) {
      jobs->clear();
      return false;
    }
    // Zeroing the whole field leaves its tail NUL-filled; the text is already known to be shorter
    // than the field.
    std::memset(figure.image.header.description(), 0, hdr::description.size);
    std::memcpy(figure.image.header.description(), description.data(), description.size());
    figure.image.header.set(hdr::originX,
                            static_cast<float>(kFirstFigureMm + (k - 1) * kFigureStepMm));
    figure.image.paths = OffsetFigure(k);
    char name[64];
    std::snprintf(name, sizeof name, "Test cut: knife offset %.2f mm (%d notch%s)",
                  figure.knifeOffset / 100.0, k, k == 1 ? "" : "es");
    figure.name = name;
    jobs->push_back(std::move(figure));
  }
  return true;
}

}  // namespace testcut
