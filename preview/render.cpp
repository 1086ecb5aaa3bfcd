#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/posix/late_library.h"
#include "preview/preview.h"

// Cairo's text goes through fontconfig, whose caches live as long as the
// process and are never freed: not a leak of ours. Every program that draws
// a picture links this file, so the leak checker of a sanitized build is told
// here, once.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace preview {
namespace {

// The picture library is loaded when the first picture is drawn, not when the
// program starts: with the dozen libraries it pulls in, mapping it took more
// than half of the start of every run of the programs that can draw, most of
// which never do.
#define BLADERUN_CAIRO_CALLS(X) \
  X(arc) \
  X(create) \
  X(destroy) \
  X(fill) \
  X(image_surface_create) \
  X(line_to) \
  X(move_to) \
  X(new_sub_path) \
  X(paint) \
  X(rectangle) \
  X(restore) \
  X(save) \
  X(select_font_face) \
  X(set_dash) \
  X(set_font_size) \
  X(set_line_cap) \
  X(set_line_join) \
  X(set_line_width) \
  X(set_source_rgb) \
  X(set_source_rgba) \
  X(show_text) \
  X(status) \
  X(status_to_string) \
  X(stroke) \
  X(surface_destroy) \
  X(surface_finish) \
  X(surface_status) \
  X(surface_write_to_png) \
  X(svg_surface_create) \
  X(text_extents)

struct CairoCalls {
  std::string error;  // empty once every call is found
#define X(name) decltype(&::cairo_##name) name = nullptr;
  BLADERUN_CAIRO_CALLS(X)
#undef X
};

const CairoCalls& Cairo() {
  static const CairoCalls calls = [] {
    CairoCalls c;
    void* library = late_library::Open("libcairo.so.2", "the picture library", &c.error);
#define X(name) late_library::Find(library, "cairo_" #name, &c.name, "the picture library has no ", &c.error);
    BLADERUN_CAIRO_CALLS(X)
#undef X
    return c;
  }();
  return calls;
}

constexpr double kMargin = 30;         // pixels around the drawing
constexpr double kCaptionLine = 17;    // pixels per caption line
constexpr double kMinDrawingSide = 160;

struct Rgb {
  double r, g, b;
};

// Blue for the first cut, through green and yellow, to red for the last.
Rgb Ramp(double t) {
  const double h = (1.0 - std::clamp(t, 0.0, 1.0)) * 240.0 / 60.0;
  const double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
  const double v = 0.85;
  Rgb c{0, 0, 0};
  if (h < 1) c = {1, x, 0};
  else if (h < 2) c = {x, 1, 0};
  else if (h < 3) c = {0, 1, x};
  else c = {0, x, 1};
  return {c.r * v, c.g * v, c.b * v};
}

std::string Minutes(double seconds) {
  const long s = std::lround(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

std::string Mm(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, mm >= 100 ? "%.0f" : "%.1f", mm);
  return text;
}

// A round length for the scale bar: 60 to 200 pixels where it can be.
double ScaleBarMm(double pixelsPerMm) {
  static const double kSteps[] = {0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
  for (double step : kSteps)
    if (step * pixelsPerMm >= 60) return step;
  return kSteps[std::size(kSteps) - 1];
}

struct Layout {
  double width = 0, height = 0;  // the whole picture, pixels (points for SVG)
  double scale = 1;              // pixels per device unit
  double originX = 0, originY = 0;
  double left = 0, bottom = 0, right = 0, top = 0;  // device units shown
  double px(double x) const { return originX + (x - left) * scale; }
  double py(double y) const { return originY - (y - bottom) * scale; }
};

// The media's far edge is drawn when it lies within three times the work's
// extent across the media.
bool MediaEdgeShown(const Picture& picture, const Figures& f) {
  return picture.mediaWidthMm > 0 && picture.mediaWidthMm <= 3 * std::max(f.top, 1.0);
}

// The width of the widest caption line in the caption's font, in pixels.
double CaptionWidth(const std::vector<std::string>& caption) {
  cairo_surface_t* surface = Cairo().image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = Cairo().create(surface);
  Cairo().select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  Cairo().set_font_size(cr, 12);
  double widest = 0;
  for (const std::string& line : caption) {
    cairo_text_extents_t e;
    Cairo().text_extents(cr, line.c_str(), &e);
    widest = std::max(widest, e.x_advance);
  }
  Cairo().destroy(cr);
  Cairo().surface_destroy(surface);
  return std::ceil(widest);
}

Layout Arrange(const Picture& picture, const Figures& f, int maxSide,
               const std::vector<std::string>& caption) {
  const size_t captionLines = caption.size();
  const double captionWidth = CaptionWidth(caption);
  Layout l;
  const double unit = picture.mmPerUnit > 0 ? picture.mmPerUnit : 1;
  l.left = std::min(0.0, f.left / unit);
  l.bottom = std::min(0.0, f.bottom / unit);
  l.right = std::max(l.left + 1, f.right / unit);
  l.top = std::max(l.bottom + 1, f.top / unit);
  // The media's far edge is drawn when it is near the work; a small job on
  // a wide roll would otherwise shrink to a line (its label says so then).
  if (MediaEdgeShown(picture, f)) l.top = std::max(l.top, picture.mediaWidthMm / unit);
  const double w = l.right - l.left, h = l.top - l.bottom;
  const double side = std::max(2 * kMinDrawingSide, static_cast<double>(maxSide) - 2 * kMargin);
  l.scale = side / std::max(w, h);
  // Very flat drawings still get room to be seen.
  const double drawW = std::max(kMinDrawingSide, w * l.scale);
  const double drawH = std::max(kMinDrawingSide / 2, h * l.scale);
  l.width = std::ceil(std::max(drawW, captionWidth) + 2 * kMargin);
  l.height = std::ceil(drawH + 2 * kMargin + kCaptionLine * (captionLines + 2));
  l.originX = kMargin;
  l.originY = kMargin + drawH;
  return l;
}

void DrawMedia(cairo_t* cr, const Picture& picture, const Layout& l) {
  if (picture.mediaWidthMm <= 0) return;
  const double edge = picture.mediaWidthMm / picture.mmPerUnit;
  const double dash[] = {6, 4};
  Cairo().save(cr);
  Cairo().set_source_rgb(cr, 0.2, 0.6, 0.2);
  Cairo().set_line_width(cr, 1);
  Cairo().set_dash(cr, dash, 2, 0);
  const bool far = edge <= l.top;
  for (double y : {0.0, edge}) {
    if (y > l.top) continue;
    Cairo().move_to(cr, l.px(l.left), l.py(y));
    Cairo().line_to(cr, l.px(l.right), l.py(y));
  }
  Cairo().stroke(cr);
  Cairo().set_font_size(cr, 11);
  if (far) {
    Cairo().move_to(cr, l.px(l.left) + 4, l.py(edge) - 4);
    Cairo().show_text(cr, ("media width " + Mm(picture.mediaWidthMm) + " mm").c_str());
  } else {
    Cairo().move_to(cr, l.px(l.left) + 4, l.py(l.top) - 10);
    Cairo().show_text(cr, ("media " + Mm(picture.mediaWidthMm) +
                         " mm wide: its far edge lies beyond the picture")
                            .c_str());
  }
  Cairo().restore(cr);
}

void DrawPlotBounds(cairo_t* cr, const Picture& picture, const Layout& l, int plots) {
  if (plots < 1) return;
  std::vector<double> box(4 * plots);
  for (int i = 0; i < plots; ++i) {
    box[4 * i] = box[4 * i + 1] = std::numeric_limits<double>::max();
    box[4 * i + 2] = box[4 * i + 3] = std::numeric_limits<double>::lowest();
  }
  for (const Stroke& s : picture.strokes) {
    if (!s.down || s.plot < 0 || s.plot >= plots) continue;
    double* b = &box[4 * s.plot];
    const double shift = picture.ShiftOf(s.plot);
    b[0] = std::min({b[0], s.x0 + shift, s.x1 + shift});
    b[1] = std::min({b[1], s.y0, s.y1});
    b[2] = std::max({b[2], s.x0 + shift, s.x1 + shift});
    b[3] = std::max({b[3], s.y0, s.y1});
  }
  const double dash[] = {2, 3};
  Cairo().save(cr);
  Cairo().set_source_rgb(cr, 0.45, 0.45, 0.45);
  Cairo().set_line_width(cr, 0.8);
  Cairo().set_dash(cr, dash, 2, 0);
  Cairo().set_font_size(cr, 10);
  for (int i = 0; i < plots; ++i) {
    const double* b = &box[4 * i];
    if (b[0] > b[2]) continue;
    Cairo().rectangle(cr, l.px(b[0]) - 3, l.py(b[3]) - 3, (b[2] - b[0]) * l.scale + 6,
                    (b[3] - b[1]) * l.scale + 6);
    Cairo().stroke(cr);
    if (plots > 1) {
      Cairo().move_to(cr, l.px(b[0]) - 2, l.py(b[3]) - 6);
      Cairo().show_text(cr, ("plot " + std::to_string(i + 1)).c_str());
    }
  }
  Cairo().restore(cr);
}

void DrawStrokes(cairo_t* cr, const Picture& picture, const Layout& l) {
  size_t cuts = 0;
  for (const Stroke& s : picture.strokes) cuts += s.down;
  // Travel first, thin and dashed, so that cuts stay on top.
  const double dash[] = {3, 3};
  Cairo().save(cr);
  Cairo().set_source_rgba(cr, 0.55, 0.55, 0.55, 0.8);
  Cairo().set_line_width(cr, 0.6);
  Cairo().set_dash(cr, dash, 2, 0);
  // A travel goes on from where the stroke before it ended, which lies in
  // the plot before when plots are set side by side.
  double lastX = 0, lastY = 0;
  bool any = false;
  for (const Stroke& s : picture.strokes) {
    const double shift = picture.ShiftOf(s.plot);
    if (!s.down) {
      Cairo().move_to(cr, any ? lastX : l.px(s.x0 + shift), any ? lastY : l.py(s.y0));
      Cairo().line_to(cr, l.px(s.x1 + shift), l.py(s.y1));
    }
    lastX = l.px(s.x1 + shift);
    lastY = l.py(s.y1);
    any = true;
  }
  Cairo().stroke(cr);
  Cairo().restore(cr);

  // Cuts: one path per step of the colour ramp, stroked once, joined where
  // one cut goes on from the end of the last; then the dots where cuts start,
  // filled once per step. A job of 100,000 curves stays a few seconds.
  constexpr int kRampSteps = 256;
  auto step = [&](size_t index) {
    return cuts > 1 ? static_cast<int>(static_cast<double>(index) * (kRampSteps - 1) / (cuts - 1)) : 0;
  };
  auto colour = [&](int bucket) {
    const Rgb c = Ramp(static_cast<double>(bucket) / (kRampSteps - 1));
    Cairo().set_source_rgb(cr, c.r, c.g, c.b);
  };
  Cairo().save(cr);
  Cairo().set_line_width(cr, 1.4);
  Cairo().set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  Cairo().set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  size_t index = 0;
  int bucket = -1;
  bool joined = false;  // the path's current point is where the next cut starts
  double endX = 0, endY = 0;
  for (const Stroke& s : picture.strokes) {
    if (!s.down) {
      joined = false;
      continue;
    }
    const int b = step(index++);
    if (b != bucket) {
      if (bucket >= 0) Cairo().stroke(cr);
      bucket = b;
      colour(bucket);
      joined = false;
    }
    const double shift = picture.ShiftOf(s.plot);
    if (!joined || s.x0 != endX || s.y0 != endY) Cairo().move_to(cr, l.px(s.x0 + shift), l.py(s.y0));
    Cairo().line_to(cr, l.px(s.x1 + shift), l.py(s.y1));
    endX = s.x1;
    endY = s.y1;
    joined = true;
  }
  if (bucket >= 0) Cairo().stroke(cr);

  index = 0;
  bucket = -1;
  bool wasDown = false;
  for (const Stroke& s : picture.strokes) {
    if (!s.down) {
      wasDown = false;
      continue;
    }
    const int b = step(index++);
    if (!wasDown) {
      if (b != bucket) {
        if (bucket >= 0) Cairo().fill(cr);
        bucket = b;
        colour(bucket);
      }
      Cairo().new_sub_path(cr);
      Cairo().arc(cr, l.px(s.x0 + picture.ShiftOf(s.plot)), l.py(s.y0), 2.2, 0, 2 * M_PI);
    }
    wasDown = true;
  }
  if (bucket >= 0) Cairo().fill(cr);
  Cairo().restore(cr);
}

void DrawScaleAndCaption(cairo_t* cr, const Picture& picture, const Layout& l,
                         const std::vector<std::string>& caption) {
  const double pixelsPerMm = l.scale / picture.mmPerUnit;
  const double barMm = ScaleBarMm(pixelsPerMm);
  const double y = l.originY + kMargin * 0.6;
  Cairo().save(cr);
  Cairo().set_source_rgb(cr, 0, 0, 0);
  Cairo().set_line_width(cr, 2);
  Cairo().move_to(cr, kMargin, y);
  Cairo().line_to(cr, kMargin + barMm * pixelsPerMm, y);
  Cairo().stroke(cr);
  Cairo().set_line_width(cr, 1);
  for (double x : {kMargin, kMargin + barMm * pixelsPerMm}) {
    Cairo().move_to(cr, x, y - 4);
    Cairo().line_to(cr, x, y + 4);
  }
  Cairo().stroke(cr);
  Cairo().select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  Cairo().set_font_size(cr, 11);
  Cairo().move_to(cr, kMargin + barMm * pixelsPerMm + 6, y + 4);
  Cairo().show_text(cr, (Mm(barMm) + " mm").c_str());
  Cairo().set_font_size(cr, 12);
  double line = y + kCaptionLine * 1.3;
  for (const std::string& text : caption) {
    Cairo().move_to(cr, kMargin, line);
    Cairo().show_text(cr, text.c_str());
    line += kCaptionLine;
  }
  Cairo().restore(cr);
}

void Draw(cairo_t* cr, const Picture& picture, const Layout& l, int plots,
          const std::vector<std::string>& caption) {
  Cairo().set_source_rgb(cr, 1, 1, 1);
  Cairo().paint(cr);
  DrawMedia(cr, picture, l);
  DrawPlotBounds(cr, picture, l, plots);
  DrawStrokes(cr, picture, l);
  DrawScaleAndCaption(cr, picture, l, caption);
}

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  return true;
}

}  // namespace

Figures Measure(const Picture& picture) {
  Figures f;
  const double unit = picture.mmPerUnit;
  bool any = false;
  for (const Stroke& s : picture.strokes) {
    const double len = std::hypot(s.x1 - s.x0, s.y1 - s.y0) * unit;
    (s.down ? f.cutMm : f.travelMm) += len;
    f.plots = std::max(f.plots, s.plot + 1);
    const double shift = picture.ShiftOf(s.plot);
    for (const auto& [x, y] : {std::pair{s.x0 + shift, s.y0}, std::pair{s.x1 + shift, s.y1}}) {
      if (!any) {
        f.left = f.right = x * unit;
        f.bottom = f.top = y * unit;
        any = true;
      }
      f.left = std::min(f.left, x * unit);
      f.right = std::max(f.right, x * unit);
      f.bottom = std::min(f.bottom, y * unit);
      f.top = std::max(f.top, y * unit);
    }
  }
  std::vector<std::array<double, 4>> boxes(static_cast<size_t>(f.plots),
                                           {1e300, 1e300, -1e300, -1e300});
  for (const Stroke& s : picture.strokes) {
    if (!s.down || s.plot < 0) continue;
    auto& b = boxes[static_cast<size_t>(s.plot)];
    b = {std::min({b[0], s.x0, s.x1}), std::min({b[1], s.y0, s.y1}), std::max({b[2], s.x0, s.x1}),
         std::max({b[3], s.y0, s.y1})};
  }
  std::array<double, 4> all = {1e300, 1e300, -1e300, -1e300};
  for (const auto& b : boxes) {
    if (b[0] > b[2]) continue;
    f.plotWidthMm = std::max(f.plotWidthMm, (b[2] - b[0]) * unit);
    f.plotHeightMm = std::max(f.plotHeightMm, (b[3] - b[1]) * unit);
    all = {std::min(all[0], b[0]), std::min(all[1], b[1]), std::max(all[2], b[2]), std::max(all[3], b[3])};
  }
  if (all[0] <= all[2]) {
    f.cutWidthMm = (all[2] - all[0]) * unit;
    f.cutHeightMm = (all[3] - all[1]) * unit;
  }
  if (picture.cutSpeedMmS > 0 && picture.travelSpeedMmS > 0)
    f.knifeSeconds = f.cutMm / picture.cutSpeedMmS + f.travelMm / picture.travelSpeedMmS;
  // A start bit, eight data bits and a stop bit per byte.
  if (picture.baud > 0) f.lineSeconds = picture.bytes * 10.0 / picture.baud;
  return f;
}

std::vector<std::string> Caption(const Picture& picture, const Figures& f) {
  std::vector<std::string> lines;
  if (!picture.title.empty()) lines.push_back(picture.title);
  char text[256];
  // Plots set side by side for the picture are told by the largest one.
  const bool spread = !picture.plotShifts.empty();
  // The size of the work is what the knife cuts; travel from the origin
  // does not count.
  const double w = spread ? f.plotWidthMm : f.cutWidthMm;
  const double h = spread ? f.plotHeightMm : f.cutHeightMm;
  std::snprintf(text, sizeof text, "%s %s x %s mm, %d plot%s; cut %s mm, travel %s mm",
                spread ? "largest plot" : "size", Mm(w).c_str(), Mm(h).c_str(), f.plots,
                f.plots == 1 ? "" : "s", Mm(f.cutMm).c_str(), Mm(f.travelMm).c_str());
  lines.push_back(text);
  std::snprintf(text, sizeof text, "%ld commands, %ld bytes", picture.commands, picture.bytes);
  std::string line = text;
  if (f.knifeSeconds >= 0 && f.knifeSeconds >= f.lineSeconds) {
    line += "; about " + Minutes(f.knifeSeconds) + " (bound by the knife's speeds";
    if (f.lineSeconds >= 0) line += "; the line needs " + Minutes(f.lineSeconds);
    line += ")";
  } else if (f.lineSeconds >= 0) {
    line += "; at least " + Minutes(f.lineSeconds) + " (bound by the line at " +
            std::to_string(picture.baud) + " baud";
    line += f.knifeSeconds >= 0 ? "; the knife needs " + Minutes(f.knifeSeconds) + ")"
                                : "; knife speeds unknown)";
  } else {
    line += "; time unknown (no knife speeds, not a serial port)";
  }
  lines.push_back(line);
  lines.push_back("cut order: blue first, red last; dots mark where cuts start; grey dashes: travel");
  lines.insert(lines.end(), picture.notes.begin(), picture.notes.end());
  return lines;
}

bool Render(const Picture& picture, const std::string& path, int maxSide, std::string* error) {
  if (!Cairo().error.empty()) {
    *error = path + ": " + Cairo().error;
    return false;
  }
  const Figures figures = Measure(picture);
  const std::vector<std::string> caption = Caption(picture, figures);
  const Layout layout = Arrange(picture, figures, maxSide, caption);
  const bool svg = EndsWith(path, ".svg");
  cairo_surface_t* surface =
      svg ? Cairo().svg_surface_create(path.c_str(), layout.width, layout.height)
          : Cairo().image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(layout.width),
                                       static_cast<int>(layout.height));
  if (Cairo().surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    *error = path + ": " + Cairo().status_to_string(Cairo().surface_status(surface));
    Cairo().surface_destroy(surface);
    return false;
  }
  cairo_t* cr = Cairo().create(surface);
  Draw(cr, picture, layout, figures.plots, caption);
  cairo_status_t status = Cairo().status(cr);
  Cairo().destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS && !svg) status = Cairo().surface_write_to_png(surface, path.c_str());
  Cairo().surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = Cairo().surface_status(surface);
  Cairo().surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = path + ": " + Cairo().status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace preview
