// The text dialects: move lines, the page feed, family 5's frame, arc lines,
// and the reader that turns such a stream back into moves.
#include "dialects/text_wire.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "dialects/decode_sink.h"
#include "dialects/tangential_wire.h"

namespace textwire {

std::string MoveLine(std::string_view word, std::string_view beforeX, std::string_view x,
                     std::string_view separator, std::string_view y, std::string_view end) {
  std::string line;
  line.reserve(word.size() + beforeX.size() + x.size() + separator.size() + y.size() + end.size());
  line.append(word).append(beforeX).append(x).append(separator).append(y).append(end);
  return line;
}

std::string KnifeTurnLine(std::string_view word, std::string_view beforeX, int32_t turn,
                          std::string_view separator, std::string_view x, std::string_view y,
                          std::string_view terminator) {
  std::string line(word);
  line.append(beforeX).append(std::to_string(turn)).append(separator);
  line.append(x).append(separator).append(y).append(terminator);
  return line;
}

std::string PageFeedLine(int64_t feed) {
  return std::string(kPageFeedWord) + std::to_string(feed / 100) + ";";
}

void EncodeBinaryFrame(char command, int32_t x, int32_t y, uint8_t out[kFrameSize]) {
  auto put = [](int32_t v, uint8_t* p) {
    const int64_t magnitude = std::min<int64_t>(v < 0 ? -static_cast<int64_t>(v) : v, 32767);
    const uint16_t word = static_cast<uint16_t>(magnitude) | (v < 0 ? 0x8000 : 0);
    p[0] = static_cast<uint8_t>(word >> 8);
    p[1] = static_cast<uint8_t>(word & 0xFF);
  };
  out[0] = static_cast<uint8_t>(command);
  put(x, out + 1);
  put(y, out + 3);
}

void DecodeBinaryFrame(const uint8_t frame[kFrameSize], int32_t* x, int32_t* y) {
  auto get = [](const uint8_t* p) {
    const int32_t magnitude = (p[0] & 0x7F) << 8 | p[1];
    return (p[0] & 0x80) ? -magnitude : magnitude;
  };
  *x = get(frame + 1);
  *y = get(frame + 3);
}

std::string CentreAngleLine(std::string_view word, std::string_view cx, std::string_view separator,
                            std::string_view cy, std::string_view sweep, bool flag,
                            std::string_view terminator, bool space) {
  std::string line(word);
  if (space) line.append(" ");
  line.append(cx).append(separator).append(cy).append(separator).append(sweep);
  if (flag) line.append(separator).append("1");
  return line.append(terminator);
}

std::string RadiusAnglesLine(std::string_view word, std::string_view radius,
                             std::string_view separator, std::string_view start,
                             std::string_view sweep, std::string_view terminator) {
  std::string line(word);
  line.append(" ").append(radius).append(separator).append(start).append(separator).append(sweep);
  return line.append(terminator);
}

std::string EndCentreLine(std::string_view word, std::string_view beforeX, std::string_view ex,
                          std::string_view separator, std::string_view ey, std::string_view i,
                          std::string_view j, std::string_view terminator) {
  std::string line(word);
  line.append(beforeX).append(ex).append(separator).append(ey);
  line.append("I").append(i).append("J").append(j);
  return line.append(terminator);
}

std::string FixedArcLine(double cx, double cy, double r, double ex, double ey, bool clockwise) {
  std::string line(kFixedArcWord);
  char text[64];
  for (double v : {cx, cy, r, ex, ey}) {
    std::snprintf(text, sizeof text, "%.3f ", v);
    line += text;
  }
  line += clockwise ? "-" : "+";
  line.append(kFixedArcEnd);
  return line;
}

}  // namespace textwire

namespace dialects {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A number text as the devices read it: [sign] digits [. digits]. Returns
// the bytes it takes, 0 when there is none at p.
size_t ReadNumber(const uint8_t* p, size_t n, double* value) {
  size_t i = 0;
  if (i < n && (p[i] == '-' || p[i] == '+')) ++i;
  size_t digits = 0;
  while (i < n && IsDigit(p[i])) ++i, ++digits;
  if (i < n && p[i] == '.') {
    ++i;
    while (i < n && IsDigit(p[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  const char* from = reinterpret_cast<const char*>(p);
  if (*from == '+') ++from;
  const auto r = std::from_chars(from, reinterpret_cast<const char*>(p) + i, *value);
  if (r.ec != std::errc() || !std::isfinite(*value)) return 0;
  return i;
}

// The sweep from the angle of (sx, sy) to the angle of (ex, ey) around a
// centre, in the arc's direction; 0 when start and end are one point.
double SweepBetween(double sx, double sy, double ex, double ey, bool counterClockwise) {
  if (sx == ex && sy == ey) return 0;
  double sweep = std::atan2(ey, ex) - std::atan2(sy, sx);
  const double turn = 2 * std::numbers::pi;
  if (counterClockwise) {
    while (sweep <= 0) sweep += turn;
    while (sweep > turn) sweep -= turn;
  } else {
    while (sweep >= 0) sweep -= turn;
    while (sweep < -turn) sweep += turn;
  }
  return sweep;
}

class TextReader {
 public:
  TextReader(const StreamDialect& d, const uint8_t* p, size_t n, MoveSink& sink)
      : d_(d), p_(p), n_(n), sink_(sink) {
    auto word = [&](const std::string& w, char pen) {
      words_.push_back({w, pen});
    };
    word(d.penUp, 'U');
    word(d.penDown, 'D');
    if (!d.curvePenDown.empty()) word(d.curvePenDown, 'D');
    if (!d.curvePenDown2.empty()) word(d.curvePenDown2, 'D');
    if (!d.absoluteMove.empty()) word(d.absoluteMove, 'A');
    // Family 1 leaves the word out of every pen-down move after the first.
    if (d.family == 1 && !d.penDown.empty()) word("", 'D');
    std::stable_sort(words_.begin(), words_.end(),
                     [](const Word& a, const Word& b) { return a.text.size() > b.text.size(); });
  }

  void Run() {
    while (at_ < n_) {
      // A known text may also be a move (an end of job "PU0,0;"): read as a
      // move it keeps the position right. Family 5's frames can look like
      // anything, so its texts go first.
      const bool read = PlotStart() || (d_.family == 5 ? Known() || Frame()
                                                       : Arc() || Move() || Known());
      if (read) {
        unknownEnd_ = SIZE_MAX;
        continue;
      }
      Unknown();
    }
  }

 private:
  struct Word {
    std::string text;
    char pen;  // 'U', 'D', or 'A' (the pen stays as it is)
  };

  const uint8_t* Here(size_t q) const { return p_ + q; }
  size_t Left(size_t q) const { return q < n_ ? n_ - q : 0; }
  bool At(size_t q, std::string_view s) const {
    return Left(q) >= s.size() && std::memcmp(Here(q), s.data(), s.size()) == 0;
  }
  // Reads a number at *q and moves *q past it.
  bool Number(size_t* q, double* v) const {
    const size_t used = ReadNumber(Here(*q), Left(*q), v);
    *q += used;
    return used > 0;
  }
  bool Text(size_t* q, std::string_view s) const {
    if (!At(*q, s)) return false;
    *q += s.size();
    return true;
  }
  // Whether a number can be read at q (what Number would take).
  bool StartsNumber(size_t q) const {
    double unused;
    return ReadNumber(Here(q), Left(q), &unused) > 0;
  }

  // The description that starts every plot.
  bool PlotStart() {
    for (const std::string& t : d_.plotStart)
      if (!t.empty() && At(at_, t)) {
        sink_.PlotStart();
        return Took(t.size());
      }
    return false;
  }

  bool KnownText() const {
    for (const std::string& t : d_.knownTexts)
      if (!t.empty() && At(at_, t)) return true;
    return false;
  }

  // Other texts the engine sends as they stand, and the feed commands.
  bool Known() {
    for (const std::string& t : d_.knownTexts)
      if (!t.empty() && At(at_, t)) return Took(t.size());
    size_t q = at_;
    double v = 0;
    if (d_.family == 4 && Text(&q, textwire::kPageFeedWord) && Number(&q, &v) && Text(&q, ";")) {
      sink_.PlotEnd();
      return Took(q - at_);
    }
    q = at_;
    if (d_.family == 3 && !(d_.feedPrefix.empty() && d_.feedSuffix.empty()) &&
        Text(&q, d_.feedPrefix)) {
      Number(&q, &v);
      if (Text(&q, d_.feedSuffix)) {
        sink_.PlotEnd();
        return Took(q - at_);
      }
    }
    return false;
  }

  bool Took(size_t used) {
    at_ += used;
    sink_.Command();
    return true;
  }

  // The end of a move line for a pen.
  const std::string& End(bool down) const {
    if (!d_.threeD) return d_.terminator;
    return down ? d_.downTail3D : d_.upTail3D;
  }

  bool Move() {
    bool wordSeen = false;
    for (const Word& w : words_) {
      if (!At(at_, w.text)) continue;
      wordSeen = wordSeen || !w.text.empty();
      const bool down = w.pen == 'A' ? down_ : w.pen == 'D';
      size_t q = at_ + w.text.size();
      double x = 0, y = 0, turn = 0;
      const bool read = Text(&q, d_.beforeX) &&
                        (d_.family != 6 || (Number(&q, &turn) && Text(&q, d_.separator))) &&
                        Number(&q, &x) && Text(&q, d_.separator) && Number(&q, &y) &&
                        Text(&q, End(down));
      if (read) {
        // The knife turns the short way round: at most half a turn.
        if (d_.family == 6 && std::fabs(turn) > tangential::kStepsPerTurn / 2)
          sink_.Fault(at_, "bad knife turn");
        if (w.pen != 'A') down_ = down;
        if (d_.relative) {
          x += sink_.x();
          y += sink_.y();
        }
        sink_.MoveTo(x, y, down);
        return Took(q - at_);
      }
      // A pen change on its own (option AT).
      if (!w.text.empty() && w.pen != 'A' && At(at_ + w.text.size(), d_.terminator)) {
        down_ = w.pen == 'D';
        return Took(w.text.size() + d_.terminator.size());
      }
    }
    if (!wordSeen || KnownText()) return false;
    sink_.Fault(at_, "bad number");
    SkipLine();
    return true;
  }

  bool Arc() {
    if (d_.arcMode == 0) return false;
    size_t q = at_;
    double a[5] = {};
    const double x0 = sink_.x(), y0 = sink_.y();
    switch (d_.arcMode) {
      case 1:
      case 6: {
        // The compact form leaves out the space after the word; a number
        // must follow at once then, or this is some other command.
        if (d_.arcWord.empty() || !Text(&q, d_.arcWord)) return false;
        if (!Text(&q, " ") && !StartsNumber(q)) return false;
        if (!(Number(&q, &a[0]) && Text(&q, d_.separator) && Number(&q, &a[1]) &&
              Text(&q, d_.separator) && Number(&q, &a[2])))
          return BadArc();
        // Mode 1's flag after the sweep (left out where the device's own
        // chords are fine).
        size_t flag = q;
        if (Text(&flag, d_.separator) && Number(&flag, &a[3])) q = flag;
        if (!Text(&q, d_.terminator)) return BadArc();
        const double cx = d_.relative ? x0 + a[0] : a[0];
        const double cy = d_.relative ? y0 + a[1] : a[1];
        sink_.ArcBy(cx, cy, a[2] * kDegree);
        return Took(q - at_);
      }
      case 3:
      case 7: {
        if (d_.arcWord.empty() || !Text(&q, d_.arcWord) || !Text(&q, " ")) return false;
        if (!(Number(&q, &a[0]) && Text(&q, d_.separator) && Number(&q, &a[1]) &&
              Text(&q, d_.separator) && Number(&q, &a[2]) && Text(&q, d_.terminator)))
          return BadArc();
        const double cx = x0 - a[0] * std::cos(a[1] * kDegree);
        const double cy = y0 - a[0] * std::sin(a[1] * kDegree);
        sink_.ArcBy(cx, cy, a[2] * kDegree);
        return Took(q - at_);
      }
      case 4: {
        if (!Text(&q, textwire::kFixedArcWord)) return false;
        for (int i = 0; i < 5; ++i)
          if (!Number(&q, &a[i]) || !Text(&q, " ")) return BadArc();
        const bool clockwise = At(q, "-");
        if (!clockwise && !At(q, "+")) return BadArc();
        ++q;
        if (!Text(&q, textwire::kFixedArcEnd)) return BadArc();
        sink_.ArcBy(a[0], a[1], SweepBetween(x0 - a[0], y0 - a[1], a[3] - a[0], a[4] - a[1], !clockwise));
        sink_.SetPosition(a[3], a[4]);
        return Took(q - at_);
      }
      case 8:
      case 9: {
        bool ccw = !d_.arcWordCcw.empty() && At(q, d_.arcWordCcw);
        bool cw = !d_.arcWordCw.empty() && At(q, d_.arcWordCw);
        if (!ccw && !cw) return false;
        // The longer of two words that begin alike is the one sent.
        if (ccw && cw) ccw = d_.arcWordCcw.size() >= d_.arcWordCw.size();
        q += ccw ? d_.arcWordCcw.size() : d_.arcWordCw.size();
        if (!(Text(&q, d_.beforeX) && Number(&q, &a[0]) && Text(&q, d_.separator) &&
              Number(&q, &a[1]) && Text(&q, "I") && Number(&q, &a[2]) && Text(&q, "J") &&
              Number(&q, &a[3]) && Text(&q, d_.terminator)))
          return false;  // perhaps a move whose word begins like the arc's
        const double cx = d_.arcMode == 9 ? x0 + a[2] : a[2];
        const double cy = d_.arcMode == 9 ? y0 + a[3] : a[3];
        sink_.ArcBy(cx, cy, SweepBetween(x0 - cx, y0 - cy, a[0] - cx, a[1] - cy, ccw));
        sink_.SetPosition(a[0], a[1]);
        return Took(q - at_);
      }
      default:
        return false;
    }
  }

  bool BadArc() {
    sink_.Fault(at_, "bad number");
    SkipLine();
    return true;
  }

  // Family 5: five-byte frames between the texts.
  bool Frame() {
    const uint8_t c = p_[at_];
    auto first = [c](const std::string& w) { return !w.empty() && static_cast<uint8_t>(w[0]) == c; };
    const bool down = first(d_.penDown) || first(d_.curvePenDown) || first(d_.curvePenDown2);
    if (!down && !first(d_.penUp)) return false;
    // The frame carries only the word's first character: words that begin
    // alike make every travel a cut.
    if (down && first(d_.penUp) && !wordsAlikeTold_) {
      sink_.Fault(at_, "pen words alike");
      wordsAlikeTold_ = true;
    }
    if (Left(at_) < textwire::kFrameSize) {
      sink_.Fault(at_, "truncated frame");
      at_ = n_;
      return true;
    }
    int32_t x = 0, y = 0;
    textwire::DecodeBinaryFrame(Here(at_), &x, &y);
    sink_.MoveTo(x, y, down);
    return Took(textwire::kFrameSize);
  }

  // Skips what no command explains: to the end of the line in the text
  // dialects, one byte among family 5's frames. A run of such bytes is one fault.
  void Unknown() {
    if (unknownEnd_ != at_) sink_.Fault(at_, "unknown command");
    if (d_.family == 5)
      ++at_;
    else
      SkipLine();
    unknownEnd_ = at_;
  }

  void SkipLine() {
    if (d_.terminator.empty()) {
      ++at_;
      return;
    }
    const uint8_t* end = std::search(Here(at_ + 1), p_ + n_, d_.terminator.begin(), d_.terminator.end());
    at_ = end == p_ + n_ ? n_ : static_cast<size_t>(end - p_) + d_.terminator.size();
    sink_.Command();
  }

  const StreamDialect& d_;
  const uint8_t* p_;
  size_t n_;
  MoveSink& sink_;
  size_t at_ = 0;
  size_t unknownEnd_ = SIZE_MAX;
  bool down_ = false;
  bool wordsAlikeTold_ = false;
  std::vector<Word> words_;
};

}  // namespace

void DecodeTextStream(const StreamDialect& d, const uint8_t* p, size_t n, MoveSink& sink) {
  TextReader(d, p, n, sink).Run();
}

}  // namespace dialects
