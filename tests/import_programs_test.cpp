// Drawings as other programs write them: style sheets that hide elements,
// nested viewports under transformed groups, em and ex lengths, internal
// entities of a DOCTYPE, gzip-compressed drawings and drawings above libxml2's
// default size limits. Expected outlines follow the SVG rules (Inkscape
// draws each case so).
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "import/import.h"

namespace {

using plottext::PathImage;
using plottext::PointImage;

std::string Text(const std::vector<PathImage>& paths) {
  std::string s;
  for (const PathImage& p : paths) {
    if (!s.empty()) s += " | ";
    bool first = true;
    for (const PointImage& pt : p.points) {
      if (!first) s += ' ';
      first = false;
      s += static_cast<char>(pt.kind);
      const int n = pt.kind == 'C' ? 3 : 1;
      for (int i = 0; i < n; ++i) s += ' ' + std::to_string(pt.x[i]) + ',' + std::to_string(pt.y[i]);
    }
  }
  return s;
}

// A 100 x 100 mm page, 1 mm per user unit: data y = 10000 - 100 y.
std::string Page(const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='100mm' viewBox='0 0 100 100'>" + body +
         "</svg>";
}

// A 10 x 10 square at (x, y) of the page, as the importer writes it.
std::string Square(int x, int y) {
  auto p = [](int px, int py) { return std::to_string(px * 100) + ',' + std::to_string(10000 - py * 100); };
  return "M " + p(x, y) + " L " + p(x + 10, y) + " L " + p(x + 10, y + 10) + " L " + p(x, y + 10) + " L " + p(x, y);
}
std::string Rect(int x, int y, const std::string& attributes = "") {
  return "<rect x='" + std::to_string(x) + "' y='" + std::to_string(y) + "' width='10' height='10' " + attributes +
         "/>";
}

struct Case {
  const char* name;
  std::string svg;
  std::string expected;
};

TEST(ImportPrograms, DrawingsAsProgramsWriteThem) {
  const std::vector<Case> cases = {
      {"class rule hides", Page("<style>.h{display:none}</style>" + Rect(0, 0, "class='h'") + Rect(20, 0)),
       Square(20, 0)},
      {"id rule hides", Page("<style>#gone { visibility : hidden }</style>" + Rect(0, 0, "id='gone'") + Rect(20, 0)),
       Square(20, 0)},
      {"element and class, several selectors",
       Page("<style type='text/css'><![CDATA[ /* c */ rect.a, circle { display: none; fill: red } ]]></style>" +
            Rect(0, 0, "class='x a'") + Rect(20, 0, "class='b'")),
       Square(20, 0)},
      {"style attribute wins over a rule", Page("<style>.h{display:none}</style>" + Rect(0, 0, "class='h' style='display:inline'")),
       Square(0, 0)},
      {"rule wins over the presentation attribute",
       Page("<style>.s{display:inline}</style>" + Rect(0, 0, "class='s' display='none'")), Square(0, 0)},
      {"id beats class", Page("<style>#k{display:inline} .h{display:none}</style>" + Rect(0, 0, "class='h' id='k'")),
       Square(0, 0)},
      {"hidden group by class", Page("<style>.layer{display:none}</style><g class='layer'>" + Rect(0, 0) + "</g>" + Rect(20, 0)),
       Square(20, 0)},
      {"nested svg under a transformed group",
       Page("<g transform='translate(10,20)'><svg x='5' y='5' width='20' height='20' viewBox='0 0 10 10'>"
            "<rect x='0' y='0' width='5' height='5'/></svg></g>"),
       Square(15, 25)},
      {"em width of the root", "<svg xmlns='http://www.w3.org/2000/svg' width='30em' height='30em' viewBox='0 0 30 30'>"
                               "<rect x='0' y='20' width='10' height='10'/></svg>",
       // 30em = 480 px = 127 mm: one user unit is 16 px.
       "M 0,4233 L 4233,4233 L 4233,0 L 0,0 L 0,4233"},
      {"entities of the DOCTYPE",
       "<?xml version='1.0'?>\n<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [\n"
       "<!ENTITY ns_svg 'http://www.w3.org/2000/svg'>\n<!ENTITY ns_xlink 'http://www.w3.org/1999/xlink'>\n"
       "<!ENTITY st0 'display:none;'>\n]>\n"
       "<svg version='1.1' xmlns='&ns_svg;' xmlns:xlink='&ns_xlink;' width='100mm' height='100mm' viewBox='0 0 100 100'>" +
           Rect(0, 0, "style='&st0;'") + Rect(20, 0) + "</svg>",
       Square(20, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PathImage> paths;
    svgimport::ImportReport report;
    const int r = svgimport::ImportSvgText(c.svg, "p.svg", {}, &paths, &report);
    EXPECT_EQ(r, svgimport::kImportDone) << report.error;
    EXPECT_EQ(Text(paths), c.expected);
  }
}

TEST(ImportPrograms, EntitiesStayWithinTheirLimits) {
  // External entities stay refused, and so does a reference that grows too far.
  const std::string external =
      "<!DOCTYPE svg [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
      "<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='1in'><desc>&x;</desc></svg>";
  std::string bomb = "<!DOCTYPE svg [<!ENTITY a0 '" + std::string(1000, 'x') + "'>";
  for (int i = 1; i < 8; ++i) {
    std::string refs;  // ten of the one before: 10^7 thousand characters in all
    for (int k = 0; k < 10; ++k) refs += "&a" + std::to_string(i - 1) + ";";
    bomb += "<!ENTITY a" + std::to_string(i) + " '" + refs + "'>";
  }
  bomb += "]><svg xmlns='&a7;'/>";
  std::vector<PathImage> paths;
  svgimport::ImportReport report;
  EXPECT_EQ(svgimport::ImportSvgText(external, "e.svg", {}, &paths, &report), svgimport::kImportBroken);
  EXPECT_NE(report.error.find("entity \"x\" is external"), std::string::npos) << report.error;
  // The parser's own guard or ours: either way it is refused, not expanded.
  EXPECT_EQ(svgimport::ImportSvgText(bomb, "e.svg", {}, &paths, &report), svgimport::kImportBroken);
  // So is one used in an element's text.
  const std::string inText = bomb.substr(0, bomb.find("<svg")) +
                             "<svg xmlns='http://www.w3.org/2000/svg'><desc>&a7;</desc></svg>";
  EXPECT_EQ(svgimport::ImportSvgText(inText, "e.svg", {}, &paths, &report), svgimport::kImportBroken);
}

std::string Gzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(ImportPrograms, CompressedAndLargeDrawingsAreRead) {
  std::vector<PathImage> paths;
  svgimport::ImportReport report;
  const std::string packed = Gzip(Page(Rect(20, 0)));
  ASSERT_EQ(svgimport::ImportSvgText(packed, "p.svgz", {}, &paths, &report), svgimport::kImportDone) << report.error;
  EXPECT_EQ(Text(paths), Square(20, 0));
  // A damaged one is reported as such.
  EXPECT_EQ(svgimport::ImportSvgText(packed.substr(0, packed.size() / 2), "p.svgz", {}, &paths, &report),
            svgimport::kImportBroken);
  EXPECT_NE(report.error.find("compressed"), std::string::npos) << report.error;

  // 11 MB in one text node (as an embedded image or font would make it):
  // above libxml2's default limit of 10 MB.
  const std::string big = Page("<desc>" + std::string(11u << 20, 'a') + "</desc>" + Rect(20, 0));
  ASSERT_EQ(svgimport::ImportSvgText(big, "big.svg", {}, &paths, &report), svgimport::kImportDone) << report.error;
  EXPECT_EQ(Text(paths), Square(20, 0));
}

}  // namespace
