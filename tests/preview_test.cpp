// The preview picture: what it measures, what its caption says about time,
// and that cuts, travel and the media edge land where they belong.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "preview/preview.h"
#include "support/process.h"

namespace {

// A 40 x 20 mm rectangle cut in steps of 0.025 mm, a travel to it and back.
preview::Picture Rectangle() {
  preview::Picture p;
  p.mmPerUnit = 0.025;
  const double w = 1600, h = 800, x = 400, y = 400;
  p.strokes = {
      {false, 0, 0, x, y, 0},         {true, x, y, x + w, y, 0},
      {true, x + w, y, x + w, y + h, 0}, {true, x + w, y + h, x, y + h, 0},
      {true, x, y + h, x, y, 0},      {false, x, y, 0, 0, 0},
  };
  p.commands = 7;
  p.bytes = 60;
  return p;
}

TEST(Preview, MeasuresCutAndTravel) {
  const preview::Figures f = preview::Measure(Rectangle());
  EXPECT_NEAR(f.cutMm, 120.0, 1e-9);
  EXPECT_NEAR(f.travelMm, 2 * std::hypot(10.0, 10.0), 1e-9);
  EXPECT_NEAR(f.right - f.left, 50.0, 1e-9);
  EXPECT_NEAR(f.top - f.bottom, 30.0, 1e-9);
  EXPECT_EQ(f.plots, 1);
}

TEST(Preview, TheCaptionSaysWhatBoundsTheTime) {
  const struct {
    double cut, travel;
    long baud;
    const char* says;
  } cases[] = {
      // 120 mm at 10 mm/s and 28 mm at 100 mm/s: 12.3 s; 60 bytes at 9600 baud: 0.06 s.
      {10, 100, 9600, "about 0:12 (bound by the knife's speeds; the line needs 0:00)"},
      // 60 bytes at 30 baud: 20 s, longer than the knife.
      {10, 100, 30, "at least 0:20 (bound by the line at 30 baud; the knife needs 0:12)"},
      {0, 0, 30, "at least 0:20 (bound by the line at 30 baud; knife speeds unknown)"},
      {10, 100, 0, "about 0:12 (bound by the knife's speeds)"},
      {0, 0, 0, "time unknown"},
  };
  for (const auto& c : cases) {
    preview::Picture p = Rectangle();
    p.cutSpeedMmS = c.cut;
    p.travelSpeedMmS = c.travel;
    p.baud = c.baud;
    const auto lines = preview::Caption(p, preview::Measure(p));
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    EXPECT_NE(all.find(c.says), std::string::npos) << all;
    // The size is the cut's (40 x 20 mm), not the travel's from the origin.
    EXPECT_NE(all.find("size 40.0 x 20.0 mm, 1 plot; cut 120 mm, travel 28.3 mm"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("7 commands, 60 bytes"), std::string::npos) << all;
  }
}

struct Pixels {
  cairo_surface_t* surface;
  explicit Pixels(const std::string& png) : surface(cairo_image_surface_create_from_png(png.c_str())) {}
  ~Pixels() { cairo_surface_destroy(surface); }
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  // r, g, b of a pixel
  void at(int x, int y, int* r, int* g, int* b) const {
    cairo_surface_flush(surface);
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
    *r = (v >> 16) & 0xff, *g = (v >> 8) & 0xff, *b = v & 0xff;
  }
  // Whether any pixel within d of (x, y) passes the test.
  template <typename F>
  bool near(int x, int y, int d, F test) const {
    for (int yy = std::max(0, y - d); yy <= std::min(height() - 1, y + d); ++yy)
      for (int xx = std::max(0, x - d); xx <= std::min(width() - 1, x + d); ++xx) {
        int r, g, b;
        at(xx, yy, &r, &g, &b);
        if (test(r, g, b)) return true;
      }
    return false;
  }
};

bool Coloured(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) > 80; }
bool Grey(int r, int g, int b) {
  return std::max({r, g, b}) - std::min({r, g, b}) < 20 && r < 220 && r > 60;
}
bool Green(int r, int g, int b) { return g > r + 40 && g > b + 40; }

TEST(Preview, DrawsCutsTravelAndTheMediaWhereTheyBelong) {
  proc::TempDir dir("bladerun-preview");
  preview::Picture p = Rectangle();
  p.mediaWidthMm = 60;
  const std::string png = dir.path() + "/job.png";
  std::string error;
  ASSERT_TRUE(preview::Render(p, png, 600, &error)) << error;
  Pixels image(png);
  ASSERT_TRUE(image.ok());
  // The drawing spans 0..50 mm across and 0..60 mm up (the media width): 540
  // pixels for 60 mm at a side of 600 less the margins, so 9 px per mm.
  const double s = 9.0;
  const int x0 = 30, y0 = 30 + static_cast<int>(60 * s);
  auto px = [&](double mm) { return x0 + static_cast<int>(std::lround(mm * s)); };
  auto py = [&](double mm) { return y0 - static_cast<int>(std::lround(mm * s)); };
  // Middle of the bottom and right cuts, and of the travel line.
  EXPECT_TRUE(image.near(px(30), py(10), 2, Coloured));
  EXPECT_TRUE(image.near(px(50), py(20), 2, Coloured));
  EXPECT_TRUE(image.near(px(5), py(5), 2, Grey));
  EXPECT_FALSE(image.near(px(5), py(5), 2, Coloured));
  // Inside the rectangle nothing is drawn.
  EXPECT_FALSE(image.near(px(30), py(20), 20, [](int r, int g, int b) { return r + g + b < 600; }));
  // The media's far edge at 60 mm.
  EXPECT_TRUE(image.near(px(25), py(60), 1, Green));
  // The first and last cuts differ in colour (blue first, red last).
  int r1, g1, b1, r2, g2, b2;
  ASSERT_TRUE(image.near(px(30), py(10), 2, Coloured));
  image.at(px(30), py(10), &r1, &g1, &b1);
  image.at(px(10), py(20), &r2, &g2, &b2);
  EXPECT_GT(b1, r1);
  EXPECT_GT(r2, b2);
}

TEST(Preview, WritesSvgAndTellsAFileItCannotWrite) {
  proc::TempDir dir("bladerun-preview");
  std::string error;
  const std::string svg = dir.path() + "/job.svg";
  ASSERT_TRUE(preview::Render(Rectangle(), svg, 800, &error)) << error;
  const std::string text = proc::ReadWhole(svg);
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_FALSE(preview::Render(Rectangle(), dir.path() + "/no/such/folder/job.png", 800, &error));
  EXPECT_NE(error.find("job.png"), std::string::npos) << error;
}

}  // namespace
