// SVG drawings into outlines. libxml2 reads the XML (no network, no external
// entities, entity expansion bounded); SVG++ walks the document and hands us
// path data, transforms, lengths and viewports already parsed, and turns the
// basic shapes into path commands. What it leaves to us: which elements are
// shown, `use` references, and arcs, which we split finely enough for the
// cutter (the library's own split is far coarser than a cutter's step).
#define BOOST_PARAMETER_MAX_ARITY 12
#define SVGPP_INTERCEPT_EXCEPTIONS 1

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <zlib.h>

#include <svgpp/policy/xml/libxml2.hpp>
#include <svgpp/svgpp.hpp>
#include <svgpp/utility/arc_endpoint_to_center.hpp>
#include <svgpp/utility/arc_to_bezier.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/import.h"
#include "import/outline.h"
#include "import/svg_text.h"

namespace svgimport {
namespace {

namespace tag = svgpp::tag;

constexpr const char* kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr const char* kInkscapeNamespace = "http://www.inkscape.org/namespaces/inkscape";
constexpr const char* kXlinkNamespace = "http://www.w3.org/1999/xlink";

// Bounds that keep hostile drawings finite.
constexpr int kMaxUseDepth = 32;
constexpr long kMaxUseExpansions = 100000;
constexpr size_t kMaxSegments = 4u << 20;  // about 250 MB of outlines
constexpr size_t kMaxEntityExpansion = 16u << 20;  // characters, whole document
constexpr size_t kMaxNotes = 20;                   // skipped elements named one by one
constexpr double kDefaultFontPx = 16;

// A fatal problem of the drawing; caught at the top of the import.
struct DrawingError {
  std::string message;  // "line N: what" or "what"
};

std::string LineNumber(const xmlNode* node) {
  const long line = node ? xmlGetLineNo(node) : -1;
  return line > 0 ? std::to_string(line) : std::string("?");
}
std::string LineOf(const xmlNode* node) { return "line " + LineNumber(node); }

// Everything the contexts share during one import.
struct ImportState {
  std::string name;
  OutlineSet outlines;
  std::vector<std::string> notes;
  size_t skipped = 0;
  std::unordered_map<std::string, xmlNode*> ids;
  std::vector<const xmlNode*> useStack;
  long useExpansions = 0;
  double pageWidthPx = 0, pageHeightPx = 0;
  bool pageKnown = false;
  xmlDoc* doc = nullptr;
  std::unique_ptr<TextPlacer> text;  // made at the first text

  std::vector<std::string> lost;
  size_t lostCount = 0;

  void Note(const xmlNode* node, const std::string& what) {
    if (++skipped <= kMaxNotes) notes.push_back(name + ":" + LineNumber(node) + ": " + what);
  }
  // Shown content that cannot be cut: noted, and the import is refused
  // unless the user allows it to be left out.
  void Lose(const xmlNode* node, const std::string& what) {
    Note(node, what);
    if (++lostCount <= kMaxNotes) lost.push_back(name + ":" + LineNumber(node) + ": " + what);
  }
};

// ---- contexts ----

class BaseContext {
 public:
  typedef svgpp::factory::length::unitless<> length_factory_type;

  BaseContext(ImportState* state, xmlNode* node, double viewportW, double viewportH)
      : state_(state), node_(node), root_(true) {
    length_.set_absolute_units_coefficient(96, tag::length_units::in());
    // em and ex against the default font size (16 px; ex half of it), as
    // drawing programs and browsers take them without a font-size.
    length_.set_em_coefficient(kDefaultFontPx);
    length_.set_ex_coefficient(kDefaultFontPx / 2);
    length_.set_viewport_size(viewportW, viewportH);
  }
  BaseContext(BaseContext& parent, xmlNode* node)
      : state_(parent.state_), node_(node), ctm_(parent.ctm_), length_(parent.length_),
        visible_(parent.visible_) {}

  void on_exit_element() {}

  void transform_matrix(const boost::array<double, 6>& m) {
    ctm_ = Compose(ctm_, Affine{m[0], m[1], m[2], m[3], m[4], m[5]});
  }
  void set_viewport(double, double, double width, double height) {
    length_.set_viewport_size(width, height);
    if (root_) {
      state_->pageWidthPx = width;
      state_->pageHeightPx = height;
    }
  }
  void set_viewbox_size(double width, double height) { length_.set_viewport_size(width, height); }
  void disable_rendering() { hidden_ = true; }
  template <class Range>
  void set_text(const Range&) {}  // text content is never cut
  const length_factory_type& length_factory() const { return length_; }

  // display: "none" hides the element and everything in it; any other value shows it.
  void set(tag::attribute::display, tag::value::none) { hidden_ = true; }
  template <class Value>
  void set(tag::attribute::display, Value) { hidden_ = false; }
  // visibility is inherited and may be overridden further down.
  void set(tag::attribute::visibility, tag::value::visible) { visible_ = true; }
  void set(tag::attribute::visibility, tag::value::hidden) { visible_ = false; }
  void set(tag::attribute::visibility, tag::value::collapse) { visible_ = false; }
  void set(tag::attribute::visibility, tag::value::inherit) {}

  bool ShowsContent() const { return !hidden_; }
  bool Shown() const { return !hidden_ && visible_ && !broken_; }
  void MarkBroken(const std::string& why) const {
    if (!broken_) state_->Note(node_, why);
    broken_ = true;
  }
  ImportState* state() const { return state_; }
  const xmlNode* node() const { return node_; }

 protected:
  ImportState* state_;
  xmlNode* node_;
  Affine ctm_;  // user space of this element to page pixels
  length_factory_type length_;
  bool root_ = false;
  bool hidden_ = false;
  bool visible_ = true;
  mutable bool broken_ = false;
};

// A path or basic shape: its commands are kept in user space until the
// element's attributes are all read (a transform may follow the data), and
// placed on exit when the element is shown.
class ShapeContext : public BaseContext {
 public:
  ShapeContext(BaseContext& parent, xmlNode* node) : BaseContext(parent, node) {}

  void path_move_to(double x, double y, tag::coordinate::absolute) { Push({'M', x, y}); }
  void path_line_to(double x, double y, tag::coordinate::absolute) { Push({'L', x, y}); }
  void path_cubic_bezier_to(double x1, double y1, double x2, double y2, double x, double y,
                            tag::coordinate::absolute) {
    Push({'C', x1, y1, x2, y2, x, y});
  }
  void path_quadratic_bezier_to(double x1, double y1, double x, double y,
                                tag::coordinate::absolute) {
    // Not reached: the path policy raises quadratics to cubics.
    Push({'Q', x1, y1, x, y});
  }
  void path_elliptical_arc_to(double rx, double ry, double rotation, bool largeArc, bool sweep,
                              double x, double y, tag::coordinate::absolute) {
    Command c{'A', rx, ry, rotation, 0, x, y};
    c.large = largeArc;
    c.sweep = sweep;
    Push(c);
  }
  void path_close_subpath() { Push({'Z'}); }
  void path_exit() {}

  void on_exit_element() {
    if (Shown()) Place();
  }

 private:
  struct Command {
    char kind;
    double v[6];
    bool large = false, sweep = false;
    Command(char k, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0,
            double f = 0)
        : kind(k), v{a, b, c, d, e, f} {}
  };

  void Push(const Command& c) {
    if (commands_.size() >= kMaxSegments) throw DrawingError{LineOf(node_) + ": too many path commands"};
    commands_.push_back(c);
  }

  // Page-space output of one element.
  void Emit(char kind, double ux[3], double uy[3], int n) {
    OutlineSet& out = state_->outlines;
    if (out.segments.size() >= kMaxSegments)
      throw DrawingError{LineOf(node_) + ": the drawing has more than " +
                         std::to_string(kMaxSegments) + " segments"};
    Segment s{kind, {0, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < n; ++i) Apply(ctm_, ux[i], uy[i], &s.x[i], &s.y[i]);
    out.segments.push_back(s);
  }
  void MoveIfPending() {
    if (!pendingMove_) return;
    double x[1] = {curX_}, y[1] = {curY_};
    Emit('M', x, y, 1);
    pendingMove_ = false;
  }
  void LineTo(double x, double y) {
    MoveIfPending();
    double ux[1] = {x}, uy[1] = {y};
    Emit('L', ux, uy, 1);
    curX_ = x;
    curY_ = y;
  }
  void CubicTo(double x1, double y1, double x2, double y2, double x, double y) {
    MoveIfPending();
    double ux[3] = {x1, x2, x}, uy[3] = {y1, y2, y};
    Emit('C', ux, uy, 3);
    curX_ = x;
    curY_ = y;
  }
  void ArcTo(const Command& c) {
    const double x = c.v[4], y = c.v[5];
    double rx = std::fabs(c.v[0]), ry = std::fabs(c.v[1]);
    if (x == curX_ && y == curY_) return;  // an arc to its own start is left out
    if (rx == 0 || ry == 0) {               // no radius: a straight line
      LineTo(x, y);
      return;
    }
    const double phi = c.v[2] * M_PI / 180;
    double cx, cy, theta1, theta2;
    svgpp::arc_endpoint_to_center(curX_, curY_, x, y, rx, ry, phi, c.large, c.sweep, cx, cy,
                                  theta1, theta2);
    if (c.sweep) {
      if (theta2 < theta1) theta2 += 2 * M_PI;
    } else if (theta2 > theta1) {
      theta2 -= 2 * M_PI;
    }
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(theta2)) {
      LineTo(x, y);  // radii beyond any number: nothing to draw but the chord
      return;
    }
    const double radius = std::max(rx, ry) * LargestScale(ctm_) * kUnitsPerPixel;
    const int pieces = ArcPieces(radius, theta2 - theta1);
    typedef svgpp::arc_to_bezier<double> Split;
    Split split(cx, cy, rx, ry, phi, Split::circle_angle_tag(), theta1, theta2,
                Split::max_angle_tag(), std::fabs(theta2 - theta1) / pieces * (1 + 1e-9));
    for (Split::iterator it(split); !it.eof(); it.advance())
      CubicTo(it.p1x(), it.p1y(), it.p2x(), it.p2y(), it.p3x(), it.p3y());
    // End exactly where the data says.
    curX_ = x;
    curY_ = y;
    if (!state_->outlines.segments.empty()) {
      Segment& last = state_->outlines.segments.back();
      if (last.kind == 'C') Apply(ctm_, x, y, &last.x[2], &last.y[2]);
    }
  }

  void Place() {
    OutlineSet& out = state_->outlines;
    const size_t start = out.segments.size();
    out.elementStarts.push_back(start);
    double startX = 0, startY = 0;
    for (const Command& c : commands_) {
      switch (c.kind) {
        case 'M':
          curX_ = startX = c.v[0];
          curY_ = startY = c.v[1];
          pendingMove_ = true;
          break;
        case 'L':
          LineTo(c.v[0], c.v[1]);
          break;
        case 'C':
          CubicTo(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
          break;
        case 'Q':  // exact degree elevation
          CubicTo(curX_ + 2.0 / 3 * (c.v[0] - curX_), curY_ + 2.0 / 3 * (c.v[1] - curY_),
                  c.v[2] + 2.0 / 3 * (c.v[0] - c.v[2]), c.v[3] + 2.0 / 3 * (c.v[1] - c.v[3]),
                  c.v[2], c.v[3]);
          break;
        case 'A':
          ArcTo(c);
          break;
        case 'Z':
          // Close with a line back to the start; the next command starts a
          // new subpath there.
          if (!pendingMove_ && (curX_ != startX || curY_ != startY)) LineTo(startX, startY);
          curX_ = startX;
          curY_ = startY;
          pendingMove_ = true;
          break;
      }
    }
    if (out.segments.size() == start) out.elementStarts.pop_back();
  }

  std::vector<Command> commands_;
  double curX_ = 0, curY_ = 0;
  bool pendingMove_ = false;
};

// Elements without an outline (images, foreign content): named, not cut.
class SkippedContext : public BaseContext {
 public:
  SkippedContext(BaseContext& parent, xmlNode* node) : BaseContext(parent, node) {}
  void on_exit_element() {
    if (!Shown()) return;
    const std::string name = reinterpret_cast<const char*>(node_->name);
    if (name == "image") {
      state_->Lose(node_, "an image has no outline and is not cut; trace it into paths in the drawing program");
    } else {
      state_->Lose(node_, "embedded foreign content has no outline and is not cut");
    }
  }
};

// Text: laid out with the machine's fonts and cut as glyph outlines.
class TextContext : public BaseContext {
 public:
  TextContext(BaseContext& parent, xmlNode* node) : BaseContext(parent, node) {}
  void on_exit_element() {
    if (!Shown()) return;
    if (!state_->text) state_->text.reset(new TextPlacer(state_->doc, &state_->ids));
    TextSite site;
    site.node = node_;
    site.ctm = ctm_;
    site.viewportWidth = length_.create_length(100.0, tag::length_units::percent(), tag::length_dimension::width());
    site.viewportHeight = length_.create_length(100.0, tag::length_units::percent(), tag::length_dimension::height());
    std::vector<TextNote> notes;
    std::string error;
    const bool placed = state_->text->Place(site, &state_->outlines, kMaxSegments, &notes, &error);
    for (const TextNote& note : notes) {
      if (note.notCut) state_->Lose(note.node, note.text);
      else state_->notes.push_back(state_->name + ":" + LineNumber(note.node) + ": " + note.text);
    }
    if (!placed) throw DrawingError{LineOf(node_) + ": " + error};
  }
};

class UseContext : public BaseContext {
 public:
  UseContext(BaseContext& parent, xmlNode* node) : BaseContext(parent, node) {}

  using BaseContext::set;
  template <class IRI>
  void set(tag::attribute::xlink::href, tag::iri_fragment, const IRI& fragment) {
    target_.assign(boost::begin(fragment), boost::end(fragment));
  }
  template <class IRI>
  void set(tag::attribute::xlink::href, const IRI& iri) {
    external_.assign(boost::begin(iri), boost::end(iri));
  }
  void set(tag::attribute::x, double v) { x_ = v; }
  void set(tag::attribute::y, double v) { y_ = v; }
  void set(tag::attribute::width, double v) { width_ = v; }
  void set(tag::attribute::height, double v) { height_ = v; }

  bool width(double* w) const { return width_ >= 0 ? (*w = width_, true) : false; }
  bool height(double* h) const { return height_ >= 0 ? (*h = height_, true) : false; }

  void on_exit_element();

 private:
  std::string target_, external_;
  double x_ = 0, y_ = 0, width_ = -1, height_ = -1;
};

// An svg or symbol shown through `use`: its viewport size comes from the use.
class ReferencedViewportContext : public BaseContext {
 public:
  ReferencedViewportContext(UseContext& use, xmlNode* node) : BaseContext(use, node), use_(use) {}
  void get_reference_viewport_size(double& width, double& height) {
    use_.width(&width);
    use_.height(&height);
  }

 private:
  UseContext& use_;
};

// `switch` shows one child: we take the first (conditions are not tested).
class SwitchContext : public BaseContext {
 public:
  SwitchContext(BaseContext& parent, xmlNode* node) : BaseContext(parent, node) {}
  bool NextChild() const { return false; }
};

// ---- traversal set-up ----

typedef boost::mpl::set<tag::element::svg, tag::element::g, tag::element::a, tag::element::use_,
                        tag::element::switch_, tag::element::circle, tag::element::ellipse,
                        tag::element::line, tag::element::path, tag::element::polygon,
                        tag::element::polyline, tag::element::rect, tag::element::text,
                        tag::element::image, tag::element::foreignObject>::type
    processed_elements_t;

// Shape geometry plus the attributes that place and show elements. Viewport
// attributes only where they make a viewport (text and images have x and y too).
typedef boost::mpl::fold<
    svgpp::traits::shapes_attributes_by_element,
    boost::mpl::set<
        tag::attribute::transform, tag::attribute::display, tag::attribute::visibility,
        boost::mpl::pair<tag::element::svg, tag::attribute::x>,
        boost::mpl::pair<tag::element::svg, tag::attribute::y>,
        boost::mpl::pair<tag::element::svg, tag::attribute::width>,
        boost::mpl::pair<tag::element::svg, tag::attribute::height>,
        boost::mpl::pair<tag::element::svg, tag::attribute::viewBox>,
        boost::mpl::pair<tag::element::svg, tag::attribute::preserveAspectRatio>,
        boost::mpl::pair<tag::element::symbol, tag::attribute::viewBox>,
        boost::mpl::pair<tag::element::symbol, tag::attribute::preserveAspectRatio>,
        boost::mpl::pair<tag::element::use_, tag::attribute::x>,
        boost::mpl::pair<tag::element::use_, tag::attribute::y>,
        boost::mpl::pair<tag::element::use_, tag::attribute::width>,
        boost::mpl::pair<tag::element::use_, tag::attribute::height>,
        boost::mpl::pair<tag::element::use_, tag::attribute::xlink::href> >::type,
    boost::mpl::insert<boost::mpl::_1, boost::mpl::_2> >::type processed_attributes_t;

struct ChildContextFactories {
  template <class Parent, class Element, class Enable = void>
  struct apply {
    typedef svgpp::factory::context::on_stack_with_xml_element<BaseContext> type;
  };
};
template <class Parent, class Element>
struct ChildContextFactories::apply<
    Parent, Element,
    typename boost::enable_if<boost::mpl::has_key<svgpp::traits::shape_elements, Element> >::type> {
  typedef svgpp::factory::context::on_stack_with_xml_element<ShapeContext> type;
};
template <class Parent>
struct ChildContextFactories::apply<Parent, tag::element::use_, void> {
  typedef svgpp::factory::context::on_stack_with_xml_element<UseContext> type;
};
template <class Parent>
struct ChildContextFactories::apply<Parent, tag::element::switch_, void> {
  typedef svgpp::factory::context::on_stack_with_xml_element<SwitchContext> type;
};
template <class Parent>
struct ChildContextFactories::apply<Parent, tag::element::text, void> {
  typedef svgpp::factory::context::on_stack_with_xml_element<TextContext> type;
};
template <class Parent>
struct ChildContextFactories::apply<Parent, tag::element::image, void> {
  typedef svgpp::factory::context::on_stack_with_xml_element<SkippedContext> type;
};
template <class Parent>
struct ChildContextFactories::apply<Parent, tag::element::foreignObject, void> {
  typedef svgpp::factory::context::on_stack_with_xml_element<SkippedContext> type;
};
template <>
struct ChildContextFactories::apply<UseContext, tag::element::svg, void> {
  typedef svgpp::factory::context::on_stack_with_xml_element<ReferencedViewportContext> type;
};
template <>
struct ChildContextFactories::apply<UseContext, tag::element::symbol, void> {
  typedef svgpp::factory::context::on_stack_with_xml_element<ReferencedViewportContext> type;
};

// Viewport attributes first, so that lengths in percent see the new viewport.
struct AttributeTraversal : svgpp::policy::attribute_traversal::default_policy {
  typedef boost::mpl::if_<
      boost::mpl::has_key<boost::mpl::set<tag::element::svg, tag::element::symbol>, boost::mpl::_1>,
      boost::mpl::vector<tag::attribute::x, tag::attribute::y, tag::attribute::width,
                         tag::attribute::height, tag::attribute::viewBox,
                         tag::attribute::preserveAspectRatio,
                         svgpp::notify_context<tag::event::after_viewport_attributes> >::type,
      boost::mpl::empty_sequence>
      get_priority_attributes_by_element;
};

// Hidden elements keep their content from being walked; `switch` stops after
// its first child.
struct TraversalControl {
  template <class Context>
  static bool proceed_to_element_content(Context& c) { return c.ShowsContent(); }
  static bool proceed_to_next_child(SwitchContext&) { return false; }
  template <class Context>
  static bool proceed_to_next_child(Context&) { return true; }
  template <class Context, class XMLElement>
  static bool process_child(Context&, XMLElement&) { return true; }
};

// The library's errors: broken values end the import (with the element's
// line, added on the way up); what a viewer would simply not draw is noted
// and skipped; names from other vocabularies are ignored.
template <class Context>
struct ErrorPolicy : svgpp::policy::error::raise_exception<Context> {
  template <class XMLElement, class ElementName>
  static bool unknown_element(const Context& c, const XMLElement& element, const ElementName& name) {
    const std::string n(boost::begin(name), boost::end(name));
    if (n == "flowRoot")
      c.state()->Lose(element, "flowed text is not cut; convert the text to paths in the drawing program");
    else
      c.state()->Lose(element, "<" + n + "> has no outline and is not cut");
    return true;
  }
  template <class XMLAttribute, class AttributeName>
  static bool unknown_attribute(const Context&, const XMLAttribute&, const AttributeName&,
                                BOOST_SCOPED_ENUM(svgpp::detail::namespace_id), tag::source::attribute) {
    return true;
  }
  template <class XMLAttribute, class AttributeName>
  static bool unknown_attribute(const Context&, const XMLAttribute&, const AttributeName&,
                                tag::source::css) {
    return true;
  }
  static bool unexpected_attribute(const Context&, svgpp::detail::attribute_id, tag::source::attribute) {
    return true;
  }
  template <class AttributeTag>
  static bool required_attribute_not_found(const Context& c, AttributeTag) {
    c.MarkBroken(std::string("an element without its \"") +
                 svgpp::attribute_name<char>::template get<AttributeTag>() + "\" attribute is not cut");
    return true;
  }
  template <class AttributeTag>
  static bool negative_value(const Context& c, AttributeTag) {
    c.MarkBroken(std::string("an element with a negative \"") +
                 svgpp::attribute_name<char>::template get<AttributeTag>() + "\" is not cut");
    return true;
  }
  template <class XMLElement>
  static bool unexpected_element(const Context& c, const XMLElement& element) {
    c.state()->Note(element, std::string("<") + reinterpret_cast<const char*>(element->name) +
                                 "> is not allowed here and is not cut");
    return true;
  }
};

// Coordinates come out absolute, shorthands spelled out, quadratics raised to
// cubics (exact); arcs come to us whole.
struct PathPolicy {
  static const bool absolute_coordinates_only = true;
  static const bool no_ortho_line_to = true;
  static const bool no_quadratic_bezier_shorthand = true;
  static const bool no_cubic_bezier_shorthand = true;
  static const bool quadratic_bezier_as_cubic = true;
  static const bool arc_as_cubic_bezier = false;
};

typedef svgpp::document_traversal<
    svgpp::processed_elements<processed_elements_t>,
    svgpp::processed_attributes<processed_attributes_t>,
    svgpp::viewport_policy<svgpp::policy::viewport::as_transform>,
    svgpp::context_factories<ChildContextFactories>,
    svgpp::length_policy<svgpp::policy::length::forward_to_method<BaseContext> >,
    svgpp::attribute_traversal_policy<AttributeTraversal>,
    svgpp::path_policy<PathPolicy>,
    svgpp::error_policy<ErrorPolicy<BaseContext> >,
    svgpp::document_traversal_control_policy<TraversalControl> >
    document_traversal_t;

void UseContext::on_exit_element() {
  if (hidden_) return;
  if (target_.empty()) {
    // SVG 2 drawings may say plain href.
    if (xmlChar* href = xmlGetNoNsProp(node_, BAD_CAST "href")) {
      std::string h = reinterpret_cast<const char*>(href);
      xmlFree(href);
      if (!h.empty() && h[0] == '#') target_ = h.substr(1);
      else external_ = h;
    }
  }
  if (target_.empty()) {
    if (!external_.empty())
      state_->Note(node_, "a use of \"" + external_ + "\" (outside the drawing) is not cut");
    return;
  }
  auto found = state_->ids.find(target_);
  if (found == state_->ids.end()) {
    state_->Note(node_, "a use of \"#" + target_ + "\", which the drawing does not hold, is not cut");
    return;
  }
  xmlNode* target = found->second;
  for (const xmlNode* up = node_; up != nullptr; up = up->parent)
    if (up == target) throw DrawingError{LineOf(node_) + ": use of \"#" + target_ + "\" refers to an element that contains it (reference loop)"};
  if (std::find(state_->useStack.begin(), state_->useStack.end(), target) != state_->useStack.end())
    throw DrawingError{LineOf(node_) + ": use of \"#" + target_ + "\" leads back to itself (reference loop)"};
  if (static_cast<int>(state_->useStack.size()) >= kMaxUseDepth)
    throw DrawingError{LineOf(node_) + ": uses nested more than " + std::to_string(kMaxUseDepth) + " deep"};
  if (++state_->useExpansions > kMaxUseExpansions)
    throw DrawingError{LineOf(node_) + ": more than " + std::to_string(kMaxUseExpansions) + " uses to expand"};
  ctm_ = Compose(ctm_, Affine{1, 0, 0, 1, x_, y_});
  state_->useStack.push_back(target);
  document_traversal_t::load_referenced_element<
      svgpp::referencing_element<tag::element::use_>,
      svgpp::expected_elements<svgpp::traits::reusable_elements>,
      svgpp::processed_elements<boost::mpl::insert<processed_elements_t, tag::element::symbol>::type> >::
      load(target, *this);
  state_->useStack.pop_back();
}

// ---- the XML document ----

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
typedef std::unique_ptr<xmlDoc, DocFree> DocPtr;

// Nodes taken out of the tree (layers not chosen) stay alive until the end:
// a use elsewhere may still refer into them.
struct DetachedNodes {
  std::vector<xmlNode*> nodes;
  ~DetachedNodes() {
    for (xmlNode* n : nodes) xmlFreeNode(n);
  }
};

void SilentError(void*, const char*, ...) {}
void SilentStructuredError(void*, xmlErrorPtr) {}

xmlParserInputPtr RefuseExternal(const char* url, const char*, xmlParserCtxtPtr ctxt) {
  (void)ctxt;
  (void)url;
  return nullptr;  // nothing is loaded from outside the drawing
}

// Parses the XML text. No network, no external entities or DTDs. Entities
// stay references unless `expand` (their size is checked on the references
// first). `huge` lifts the parser's own size limits (ours hold): only for text
// whose entities are known to stay small, since it also lifts the parser's
// guard against entities that multiply.
DocPtr ParseXml(std::string_view text, bool expand, bool huge, std::string* error) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    *error = "out of memory";
    return nullptr;
  }
  xmlExternalEntityLoader previousLoader = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(RefuseExternal);
  xmlSetGenericErrorFunc(nullptr, SilentError);
  xmlSetStructuredErrorFunc(nullptr, SilentStructuredError);
  xmlDoc* doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | (huge ? XML_PARSE_HUGE : 0) | (expand ? XML_PARSE_NOENT : 0));
  if (doc == nullptr || !ctxt->wellFormed) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    std::string message = e && e->message ? e->message : "not well-formed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    *error = (e && e->line > 0 ? "line " + std::to_string(e->line) + ": " : std::string()) +
             "not a readable XML file: " + message;
    if (doc) xmlFreeDoc(doc);
    doc = nullptr;
  }
  xmlSetExternalEntityLoader(previousLoader);
  xmlSetGenericErrorFunc(nullptr, nullptr);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  xmlFreeParserCtxt(ctxt);
  return DocPtr(doc);
}

// The length an entity expands to, following the entities it names; -1 when
// it is external, loops, or grows beyond the budget.
long ExpandedLength(xmlDoc* doc, xmlEntity* entity, std::unordered_map<xmlEntity*, long>* memo,
                    int depth) {
  if (entity == nullptr) return 0;
  if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) return 1;
  if (entity->etype != XML_INTERNAL_GENERAL_ENTITY) return -1;
  auto known = memo->find(entity);
  if (known != memo->end()) return known->second;
  if (depth > 16) return -1;
  (*memo)[entity] = -1;  // in progress: a loop finds -1
  const char* content = reinterpret_cast<const char*>(entity->content);
  long total = 0;
  for (const char* p = content; p && *p; ++p) {
    if (*p != '&') {
      ++total;
    } else if (p[1] == '#') {
      const char* end = std::strchr(p, ';');
      if (!end) return -1;
      ++total;
      p = end;
    } else {
      const char* end = std::strchr(p, ';');
      if (!end) return -1;
      const std::string name(p + 1, end);
      const long inner =
          ExpandedLength(doc, xmlGetDocEntity(doc, BAD_CAST name.c_str()), memo, depth + 1);
      if (inner < 0) return -1;
      total += inner;
      p = end;
    }
    if (total > static_cast<long>(kMaxEntityExpansion)) return -1;
  }
  (*memo)[entity] = total;
  return total;
}

// Checks every entity reference of the tree against one budget for the
// whole document (the library expands attribute values in full).
bool CheckEntities(xmlDoc* doc, xmlNode* root, std::string* error) {
  std::unordered_map<xmlEntity*, long> memo;
  long total = 0;
  std::vector<xmlNode*> stack{root};
  while (!stack.empty()) {
    xmlNode* n = stack.back();
    stack.pop_back();
    for (; n != nullptr; n = n->next) {
      if (n->type == XML_ENTITY_REF_NODE) {
        xmlEntity* e = xmlGetDocEntity(doc, n->name);
        const long len = ExpandedLength(doc, e, &memo, 0);
        total += len;
        if (len < 0 || total > static_cast<long>(kMaxEntityExpansion)) {
          *error = LineOf(n) + ": entity \"" + reinterpret_cast<const char*>(n->name) +
                   "\" is external, refers to itself, or expands too far";
          return false;
        }
        continue;  // its children are the entity's, counted above
      }
      if (n->type == XML_ELEMENT_NODE) {
        for (xmlAttr* a = n->properties; a != nullptr; a = a->next)
          if (a->children) stack.push_back(a->children);
        if (n->children) stack.push_back(n->children);
      }
    }
  }
  return true;
}

// Whether the document declares internal general entities.
bool DeclaresEntities(xmlDoc* doc) {
  if (doc->intSubset == nullptr) return false;
  for (xmlNode* n = doc->intSubset->children; n != nullptr; n = n->next)
    if (n->type == XML_ENTITY_DECL &&
        reinterpret_cast<xmlEntity*>(n)->etype == XML_INTERNAL_GENERAL_ENTITY)
      return true;
  return false;
}

// Every reference "&name;" in the raw text (attribute values and namespace
// declarations included, which the tree does not show as references) counted
// with its full expansion against one budget. False when a reference is
// external, loops, or the whole grows too far.
bool CheckEntityText(xmlDoc* doc, std::string_view text, std::string* error) {
  std::unordered_map<xmlEntity*, long> memo;
  long total = 0;
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    const size_t end = text.find(';', at);
    if (end == std::string_view::npos || end - at > 256 || text[at + 1] == '#') continue;
    const std::string name(text.substr(at + 1, end - at - 1));
    xmlEntity* e = xmlGetDocEntity(doc, BAD_CAST name.c_str());
    if (e == nullptr) continue;
    const long len = ExpandedLength(doc, e, &memo, 0);
    total += len;
    if (len < 0 || total > static_cast<long>(kMaxEntityExpansion)) {
      *error = "entity \"" + name + "\" is external, refers to itself, or expands too far";
      return false;
    }
  }
  return true;
}

// gzip-compressed drawings (.svgz) unpacked, within the size limit.
bool Gunzip(std::string_view in, std::string* out, std::string* error) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    *error = "out of memory";
    return false;
  }
  out->clear();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buffer[1 << 16];
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    out->append(buffer, sizeof buffer - z.avail_out);
    if (out->size() > kMaxDrawingBytes) {
      inflateEnd(&z);
      *error = "the unpacked drawing is too large";
      return false;
    }
    if (r == Z_BUF_ERROR && z.avail_in == 0) break;  // the input ends early
  }
  inflateEnd(&z);
  if (r != Z_STREAM_END) {
    *error = "a damaged compressed drawing (.svgz)";
    return false;
  }
  return true;
}

bool IsSvg(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
         std::strcmp(reinterpret_cast<const char*>(n->ns->href), kSvgNamespace) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

std::string Prop(const xmlNode* n, const char* name, const char* ns) {
  xmlChar* v = ns ? xmlGetNsProp(n, BAD_CAST name, BAD_CAST ns) : xmlGetNoNsProp(n, BAD_CAST name);
  if (!v) return {};
  std::string s = reinterpret_cast<const char*>(v);
  xmlFree(v);
  return s;
}

// Elements of no namespace in a drawing whose root has none are taken as SVG:
// hand-written files often leave the declaration out.
void AdoptSvgNamespace(xmlNode* root) {
  xmlNs* ns = xmlNewNs(root, BAD_CAST kSvgNamespace, nullptr);
  if (ns == nullptr) ns = xmlSearchNsByHref(root->doc, root, BAD_CAST kSvgNamespace);
  std::vector<xmlNode*> stack{root};
  while (!stack.empty()) {
    xmlNode* n = stack.back();
    stack.pop_back();
    for (; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      if (n->ns == nullptr) xmlSetNs(n, ns);
      if (n->children) stack.push_back(n->children);
    }
  }
}

void CollectIds(xmlNode* root, std::unordered_map<std::string, xmlNode*>* ids) {
  std::vector<xmlNode*> stack{root};
  while (!stack.empty()) {
    xmlNode* n = stack.back();
    stack.pop_back();
    for (; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      const std::string id = Prop(n, "id", nullptr);
      if (!id.empty()) ids->emplace(id, n);
      if (n->children) stack.push_back(n->children);
    }
  }
}

// ---- style sheets ----
// The rules of <style> elements that decide what is shown (display and
// visibility), for selectors by element name, id and class (such as ".h",
// "#logo", "path.hidden"). Other selectors cannot hide an element here and
// are left out.

struct StyleRule {
  std::string type, id;
  std::vector<std::string> classes;
  int specificity = 0;  // ids, classes and names weighed as CSS weighs them
  size_t order = 0;
  std::string property, value;
};

std::string Trim(std::string_view v) {
  size_t b = 0, e = v.size();
  while (b < e && std::isspace(static_cast<unsigned char>(v[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(v[e - 1]))) --e;
  return std::string(v.substr(b, e - b));
}

// A compound selector of name, #id and .classes; false for anything else.
bool ParseSelector(const std::string& text, StyleRule* rule) {
  if (text.empty()) return false;
  size_t i = 0;
  auto word = [&]() {
    size_t b = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-' ||
                               text[i] == '_'))
      ++i;
    return text.substr(b, i - b);
  };
  if (text[0] == '*') {
    ++i;
  } else if (text[0] != '.' && text[0] != '#') {
    rule->type = word();
    if (rule->type.empty()) return false;
    rule->specificity += 1;
  }
  while (i < text.size()) {
    const char c = text[i++];
    const std::string w = word();
    if (w.empty()) return false;
    if (c == '#') {
      rule->id = w;
      rule->specificity += 10000;
    } else if (c == '.') {
      rule->classes.push_back(w);
      rule->specificity += 100;
    } else {
      return false;
    }
  }
  return true;
}

void ParseStyleSheet(std::string css, std::vector<StyleRule>* rules) {
  for (size_t c = css.find("/*"); c != std::string::npos; c = css.find("/*", c)) {
    const size_t end = css.find("*/", c + 2);
    css.erase(c, end == std::string::npos ? std::string::npos : end + 2 - c);
  }
  size_t at = 0;
  while (at < css.size()) {
    const size_t open = css.find('{', at);
    if (open == std::string::npos) break;
    const std::string selectors = Trim(std::string_view(css).substr(at, open - at));
    // The block's end, with nested blocks (@media and the like) skipped whole.
    size_t close = open + 1;
    for (int depth = 1; close < css.size() && depth > 0; ++close) {
      if (css[close] == '{') ++depth;
      if (css[close] == '}') --depth;
    }
    const std::string body = css.substr(open + 1, close - open - 2 < css.size() ? close - open - 2 : 0);
    at = close;
    if (selectors.empty() || selectors[0] == '@') continue;
    std::vector<std::pair<std::string, std::string>> declarations;
    size_t d = 0;
    while (d <= body.size()) {
      size_t semi = body.find(';', d);
      if (semi == std::string::npos) semi = body.size();
      const std::string decl = body.substr(d, semi - d);
      const size_t colon = decl.find(':');
      if (colon != std::string::npos) {
        std::string property = Trim(std::string_view(decl).substr(0, colon));
        std::string value = Trim(std::string_view(decl).substr(colon + 1));
        const size_t important = value.find("!important");
        if (important != std::string::npos) value = Trim(std::string_view(value).substr(0, important));
        if (property == "display" || property == "visibility") declarations.emplace_back(property, value);
      }
      d = semi + 1;
    }
    if (declarations.empty()) continue;
    size_t from = 0;
    while (from <= selectors.size()) {
      size_t comma = selectors.find(',', from);
      if (comma == std::string::npos) comma = selectors.size();
      StyleRule rule;
      if (ParseSelector(Trim(std::string_view(selectors).substr(from, comma - from)), &rule)) {
        for (const auto& [property, value] : declarations) {
          rule.order = rules->size();
          rule.property = property;
          rule.value = value;
          rules->push_back(rule);
        }
      }
      from = comma + 1;
    }
  }
}

bool Matches(const StyleRule& rule, const xmlNode* n, const std::string& id,
             const std::vector<std::string>& classes) {
  if (!rule.type.empty() && rule.type != reinterpret_cast<const char*>(n->name)) return false;
  if (!rule.id.empty() && rule.id != id) return false;
  for (const std::string& c : rule.classes)
    if (std::find(classes.begin(), classes.end(), c) == classes.end()) return false;
  return true;
}

// Whether a style attribute sets the property itself (it then wins over any rule).
bool StyleSets(const std::string& style, const std::string& property) {
  size_t d = 0;
  while (d < style.size()) {
    size_t semi = style.find(';', d);
    if (semi == std::string::npos) semi = style.size();
    const std::string decl = style.substr(d, semi - d);
    const size_t colon = decl.find(':');
    if (colon != std::string::npos && Trim(std::string_view(decl).substr(0, colon)) == property) return true;
    d = semi + 1;
  }
  return false;
}

// Writes the winning rule of each element into its style attribute, before
// what the attribute says itself: rules win over presentation attributes and
// lose to the style attribute, as in CSS.
void ApplyStyleSheets(xmlNode* root) {
  std::vector<StyleRule> rules;
  std::vector<xmlNode*> stack{root};
  std::vector<xmlNode*> elements;
  while (!stack.empty()) {
    xmlNode* n = stack.back();
    stack.pop_back();
    for (; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      elements.push_back(n);
      if (IsSvg(n, "style")) {
        if (xmlChar* content = xmlNodeGetContent(n)) {
          ParseStyleSheet(reinterpret_cast<const char*>(content), &rules);
          xmlFree(content);
        }
      } else if (n->children) {
        stack.push_back(n->children);
      }
    }
  }
  if (rules.empty()) return;
  for (xmlNode* n : elements) {
    const std::string id = Prop(n, "id", nullptr);
    std::vector<std::string> classes;
    {
      const std::string text = Prop(n, "class", nullptr);
      size_t i = 0;
      while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t b = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > b) classes.push_back(text.substr(b, i - b));
      }
    }
    const StyleRule* best[2] = {nullptr, nullptr};  // display, visibility
    for (const StyleRule& r : rules) {
      if (!Matches(r, n, id, classes)) continue;
      const StyleRule*& slot = best[r.property == "display" ? 0 : 1];
      if (!slot || r.specificity > slot->specificity ||
          (r.specificity == slot->specificity && r.order > slot->order))
        slot = &r;
    }
    std::string style = Prop(n, "style", nullptr);
    std::string before;
    for (const StyleRule* r : best)
      if (r && !StyleSets(style, r->property)) before += r->property + ":" + r->value + ";";
    if (!before.empty()) xmlSetProp(n, BAD_CAST "style", BAD_CAST(before + style).c_str());
  }
}

bool IsLayer(const xmlNode* n) {
  return IsSvg(n, "g") && Prop(n, "groupmode", kInkscapeNamespace) == "layer";
}
std::string LayerLabel(const xmlNode* n) {
  std::string label = Prop(n, "label", kInkscapeNamespace);
  return label.empty() ? Prop(n, "id", nullptr) : label;
}

bool HasChosenLayer(const xmlNode* n, const std::set<std::string>& chosen) {
  for (const xmlNode* c = n->children; c != nullptr; c = c->next)
    if (IsLayer(c) && (chosen.count(LayerLabel(c)) || HasChosenLayer(c, chosen))) return true;
    else if (c->type == XML_ELEMENT_NODE && !IsLayer(c) && HasChosenLayer(c, chosen)) return true;
  return false;
}

bool LooksHidden(const xmlNode* n) {
  std::string style = Prop(n, "style", nullptr);
  style.erase(std::remove(style.begin(), style.end(), ' '), style.end());
  return Prop(n, "display", nullptr) == "none" || style.find("display:none") != std::string::npos;
}

// Keeps the chosen layers (with everything in them) and the groups that lead
// to them; takes every other element out of the tree.
void PruneLayers(xmlNode* parent, const std::set<std::string>& chosen, ImportState* state,
                 std::set<std::string>* found, DetachedNodes* detached) {
  for (xmlNode* c = parent->children; c != nullptr;) {
    xmlNode* next = c->next;
    if (c->type == XML_ELEMENT_NODE && !IsSvg(c, "defs") && !IsSvg(c, "symbol")) {
      const bool layer = IsLayer(c);
      if (layer && chosen.count(LayerLabel(c))) {
        found->insert(LayerLabel(c));
        if (LooksHidden(c))
          state->Note(c, "layer \"" + LayerLabel(c) +
                             "\" is hidden in the drawing and is not cut; show it to cut it");
      } else if (HasChosenLayer(c, chosen)) {
        PruneLayers(c, chosen, state, found, detached);
      } else {
        xmlUnlinkNode(c);
        detached->nodes.push_back(c);
      }
    }
    c = next;
  }
}

void AllLayers(const xmlNode* n, std::vector<std::string>* labels) {
  for (const xmlNode* c = n->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (IsLayer(c)) labels->push_back(LayerLabel(c));
    AllLayers(c, labels);
  }
}

// The viewBox of the root as four numbers, when it has one.
bool RootViewBox(const xmlNode* root, double box[4]) {
  const std::string text = Prop(root, "viewBox", nullptr);
  const char* p = text.c_str();
  for (int i = 0; i < 4; ++i) {
    while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    char* end = nullptr;
    box[i] = std::strtod(p, &end);
    if (end == p || !std::isfinite(box[i])) return false;
    p = end;
  }
  return box[2] > 0 && box[3] > 0;
}

std::string ExceptionPlace(const svgpp::exception_base& e) {
  typedef boost::error_info<tag::error_info::xml_element, xmlNode*> ElementInfo;
  if (xmlNode* const* n = boost::get_error_info<ElementInfo>(e)) return LineOf(*n) + ": ";
  return {};
}

}  // namespace

int ImportSvgText(std::string_view text, const std::string& name, const ImportOptions& options,
                  std::vector<plottext::PathImage>* paths, ImportReport* report) {
  paths->clear();
  report->notes.clear();
  report->lost.clear();
  report->error.clear();
  report->pageWidthMm = report->pageHeightMm = 0;
  auto fail = [&](int code, const std::string& what) {
    report->error = name + ": " + what;
    paths->clear();
    return code;
  };
  if (text.size() > kMaxDrawingBytes) return fail(kImportFile, "the file is too large for a drawing");

  std::string error;
  std::string unpacked;
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1f &&
      static_cast<unsigned char>(text[1]) == 0x8b) {
    if (!Gunzip(text, &unpacked, &error)) return fail(kImportBroken, error);
    text = unpacked;
  }
  // A drawing that declares no entities is read whatever its size; one that
  // does is read within the parser's limits until its entities are checked.
  const bool declaresEntities = text.find("<!ENTITY") != std::string_view::npos;
  DocPtr doc = ParseXml(text, false, !declaresEntities, &error);
  if (!doc) return fail(kImportBroken, error);
  // Internal entities (drawing programs declare their namespaces so) are
  // expanded once their references are known to stay within the budget.
  if (DeclaresEntities(doc.get())) {
    xmlNode* first = xmlDocGetRootElement(doc.get());
    if (!CheckEntityText(doc.get(), text, &error) || (first && !CheckEntities(doc.get(), first, &error)))
      return fail(kImportBroken, error);
    doc = ParseXml(text, true, true, &error);
    if (!doc) return fail(kImportBroken, error);
  }
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) return fail(kImportBroken, "not an SVG drawing (no root element)");
  if (std::strcmp(reinterpret_cast<const char*>(root->name), "svg") != 0)
    return fail(kImportBroken, LineOf(root) + ": not an SVG drawing (the root element is <" +
                                   reinterpret_cast<const char*>(root->name) + ">)");
  if (root->ns == nullptr) AdoptSvgNamespace(root);
  if (!IsSvg(root, "svg"))
    return fail(kImportBroken, LineOf(root) + ": not an SVG drawing (the root element is of another namespace)");
  if (!CheckEntities(doc.get(), root, &error)) return fail(kImportBroken, error);

  ApplyStyleSheets(root);
  ImportState state;
  state.name = name;
  state.doc = doc.get();
  CollectIds(root, &state.ids);
  DetachedNodes detached;
  if (!options.layers.empty()) {
    const std::set<std::string> chosen(options.layers.begin(), options.layers.end());
    std::set<std::string> found;
    PruneLayers(root, chosen, &state, &found, &detached);
    for (const std::string& want : options.layers) {
      if (found.count(want)) continue;
      std::vector<std::string> labels;
      AllLayers(root, &labels);
      for (xmlNode* n : detached.nodes) {
        if (IsLayer(n)) labels.push_back(LayerLabel(n));
        AllLayers(n, &labels);
      }
      std::string list;
      for (const std::string& l : labels) list += (list.empty() ? "\"" : ", \"") + l + "\"";
      return fail(kImportNoLayer, "no layer is labelled \"" + want + "\"" +
                                      (list.empty() ? " (the drawing has no layers)"
                                                    : " (layers: " + list + ")"));
    }
  }

  // Without width and height the page is the viewBox, one pixel per unit;
  // without either, only the outlines' own box gives the origin.
  const bool sized = xmlHasProp(root, BAD_CAST "width") && xmlHasProp(root, BAD_CAST "height");
  double viewBox[4] = {0, 0, 0, 0};
  const bool hasViewBox = RootViewBox(root, viewBox);
  state.pageKnown = sized || hasViewBox;
  const double initialW = hasViewBox ? viewBox[2] : 1000, initialH = hasViewBox ? viewBox[3] : 1000;

  try {
    BaseContext context(&state, root, initialW, initialH);
    document_traversal_t::load_document(root, context);
  } catch (const DrawingError& e) {
    return fail(kImportBroken, e.message);
  } catch (const svgpp::exception_base& e) {
    return fail(kImportBroken, ExceptionPlace(e) + e.what());
  } catch (const std::bad_alloc&) {
    return fail(kImportBroken, "out of memory");
  } catch (const std::exception& e) {
    return fail(kImportBroken, e.what());
  }

  const double pageW = state.pageWidthPx * kUnitsPerPixel, pageH = state.pageHeightPx * kUnitsPerPixel;
  if (!std::isfinite(pageW) || !std::isfinite(pageH) || std::fabs(pageW) > kMaxCoordinate ||
      std::fabs(pageH) > kMaxCoordinate)
    return fail(kImportBroken, LineOf(root) + ": absurd page size (more than 10 km)");
  if (state.pageKnown) {
    report->pageWidthMm = pageW / 100;
    report->pageHeightMm = pageH / 100;
  }
  report->notes = state.notes;
  report->lost = state.lost;
  if (state.lostCount > state.lost.size())
    report->lost.push_back(name + ": ... and " + std::to_string(state.lostCount - state.lost.size()) +
                           " more elements that cannot be cut");
  if (state.skipped > state.notes.size())
    report->notes.push_back(name + ": ... and " + std::to_string(state.skipped - state.notes.size()) +
                            " more elements not cut");
  if (!ToPathImages(state.outlines, state.pageKnown ? state.pageHeightPx : 0, options.fit, paths,
                    &error))
    return fail(kImportBroken, error);
  if (paths->empty()) return kImportNothing;
  return kImportDone;
}

int ImportSvgFile(const std::string& fileName, const ImportOptions& options,
                  std::vector<plottext::PathImage>* paths, ImportReport* report) {
  paths->clear();
  report->notes.clear();
  std::ifstream in(fileName, std::ios::binary | std::ios::ate);
  if (!in) {
    report->error = fileName + ": cannot be read";
    return kImportFile;
  }
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxDrawingBytes) {
    report->error = fileName + ": " + (size < 0 ? "cannot be read" : "the file is too large for a drawing");
    return kImportFile;
  }
  std::string text(static_cast<size_t>(size), '\0');
  in.seekg(0);
  in.read(text.data(), size);
  if (!in) {
    report->error = fileName + ": cannot be read";
    return kImportFile;
  }
  return ImportSvgText(text, fileName, options, paths, report);
}

}  // namespace svgimport
