// The text form of plot data files, its byte codec and the bladerun-plot tool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "plotdata/plot_text.h"
#include "tests/support/process.h"

namespace {

using namespace plottext;

// A failed encode marks the test as failed but still returns whatever bytes were produced, so
// callers go on and report the mismatch.
std::vector<uint8_t> Encode(const PlotImage& image) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(EncodePlotBytes(image, &bytes, &error)) << error;
  return bytes;
}

// text -> bytes; fails the test on a parse error.
std::vector<uint8_t> TextToBytes(const std::string& text) {
  PlotImage image;
  std::string error;
  EXPECT_TRUE(ParsePlotText(text, &image, &error)) << error;
  return Encode(image);
}

// bytes -> text, with the warnings.
std::string BytesToText(const std::vector<uint8_t>& bytes, std::vector<std::string>* warnings) {
  PlotImage image;
  std::string error;
  EXPECT_TRUE(DecodePlotBytes(bytes.data(), bytes.size(), &image, warnings, &error)) << error;
  return FormatPlotText(image, warnings);
}

// Ends each warning with a newline, so an empty list gives an empty string and expected-empty
// checks print readably on failure.
std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

// A text with every header field set (texts up to their full length, numbers
// at their limits) and every point class.
std::string FullText() {
  std::string t = "# every field\nheader.length = 4400\n";
  t += "header.description = " + std::string(498, 'd') + "(PU:\\x20a\\tb\\\\c\\xe4)\n";
  t += "header.penUp = PU\nheader.penDown = PD\nheader.beforeX = \\x20\n";
  t += "header.separator = ,\nheader.terminator = ;\\r\\n\n";
  t += "header.endOfJob = " + std::string(63, 'e') + "\n";
  t += "header.init1a = IN;\nheader.init1b = 9600 baud\nheader.init2a = VS\nheader.init2b = 10;\n";
  // The int16 fields sit at their limits: decimals at the minimum and copies at the maximum.
  t += "header.scaleDivisor = 0.1\nheader.decimals = -32768\nheader.copies = 32767\n";
  t += "header.centreMove = -2147483648\nheader.segmentLength = 120\nheader.sheetMode = 1\n";
  t += "header.askBeforePlot = 1\nheader.feedWithTemplate = 2\nheader.family1 = 3\n";
  t += "header.cutEachPlot = 4\nheader.family5 = 5\nheader.family3 = 6\nheader.family2 = 7\n";
  t += "header.family6 = 8\nheader.family4 = 9\nheader.waitAfterJob = 10\n";
  t += "header.sendInit1 = 255\nheader.sendInit2 = 1\nheader.centreMoveOn = 2\n";
  t += "header.cutFrame = 11\nheader.panels = 12\nheader.copiesAcross = 13\nheader.relative = 14\n";
  t += "header.copyGap = 15\nheader.frameMargin = 16\nheader.feedAddition = 17\n";
  t += "header.mediaWidth = 2147483647\nheader.panelColumns = 50\n";
  t += "header.originX = -3.5e-07\nheader.originY = 12.25\nheader.panelEdgeMode = 18\n";
  t += "header.rowOverlap = 19\nheader.columnOverlap = -20\n";
  t += "header.rowBounds = 0 5000 10000\nheader.columnBounds =";
  for (int i = 0; i < 50; ++i) t += " " + std::to_string(i * 1000 - 7);
  t += "\nheader.panelSelect = 0,0 0,49 49,0 49,49 3,4\n";
  t += "header.feedTemplate = " + std::string(255, 't') + "\n";
  t += "header.feedSuffix = x#y\n";
  // "chunk INFO" with no hex gives an empty chunk. A tag, unlike a header text, may hold a NUL
  // written as \x00.
  t += "chunk STAT 0102ff\nchunk INFO\nchunk a\\x20\\x00b 00\n";
  // A path line gives the value and then left, top, right and bottom.
  t += "path -32768 -1 2 3 -4\n";
  // Every letter of the single class, with one pair each.
  for (char c : std::string("LMNOPQRSTUVWlmq")) t += std::string(1, c) + " 1 -2\n";
  t += "C 1 2 3 4 5 6\nc -1 -2 -3 -4 -5 -6\n";
  t += "path 32767\n";
  // Raw lines take any byte as the letter, including NUL, 0xff, '#' and a backslash, and list the
  // numbers in file order, all x and then all y.
  t += "raw Z 1 2 3 4 5 6\nraw \\x00 -1 -1 -1 -1 -1 -1\nraw \\xff 0 0 0 0 0 0\nraw # 7 7 7 7 7 7\n";
  // "raw L" with a used pair 1 must stay raw, since the short form would lose it. "raw M" uses
  // only pair 0, so it comes back short as M 2147483647 -2147483648.
  t += "raw \\\\ 1 1 1 1 1 1\nraw L 1 2 3 -1 -1 -1\nraw M 2147483647 -1 -1 -2147483648 -1 -1\n";
  // A final path with no points.
  t += "path 0\n";
  return t;
}

TEST(PlotTextTest, EveryFieldAndPointClassRoundTrips) {
  const std::vector<uint8_t> bytes = TextToBytes(FullText());
  std::vector<std::string> warnings;
  const std::string text = BytesToText(bytes, &warnings);
  // A text-made file carries nothing the text cannot say, so no warnings.
  EXPECT_EQ(Join(warnings), "");
  // Decode then encode gives the same bytes, and the text is stable.
  EXPECT_EQ(TextToBytes(text), bytes);
  EXPECT_EQ(BytesToText(TextToBytes(text), nullptr), text);

  PlotImage image;
  std::string error;
  ASSERT_TRUE(DecodePlotBytes(bytes.data(), bytes.size(), &image, nullptr, &error)) << error;
  const HeaderBlock& h = image.header;
  EXPECT_EQ(image.headerLength, 4400);
  EXPECT_EQ(std::string(h.description()), std::string(498, 'd') + "(PU: a\tb\\c\xe4)");
  EXPECT_EQ(std::string(h.terminator()), ";\r\n");
  EXPECT_EQ(std::string(h.beforeX()), " ");
  EXPECT_EQ(h.scaleDivisor(), 0.1f);
  EXPECT_EQ(h.decimals(), -32768);
  EXPECT_EQ(h.centreMove(), INT32_MIN);
  EXPECT_EQ(h.sendInit1(), 255);
  EXPECT_EQ(h.originX(), -3.5e-07f);
  EXPECT_EQ(h.rowBounds(2), 10000);
  // Three bounds were given. The decoder reports every later entry as -1.
  EXPECT_EQ(h.rowBounds(3), -1);  // the rest of the entries is -1
  EXPECT_EQ(h.rowBounds(49), -1);
  // 49 × 1000 - 7 = 48993.
  EXPECT_EQ(h.columnBounds(49), 48993);
  EXPECT_TRUE(h.panelSelect(49, 0));
  EXPECT_TRUE(h.panelSelect(3, 4));
  // The pairs are ordered, so 3,4 being set says nothing about 4,3.
  EXPECT_FALSE(h.panelSelect(4, 3));
  EXPECT_EQ(std::string(h.feedSuffix()), "x#y");
  ASSERT_EQ(image.chunks.size(), 3u);
  EXPECT_EQ(image.chunks[2].tag, (std::array<uint8_t, 4>{'a', ' ', 0, 'b'}));
  EXPECT_EQ(image.chunks[1].data.size(), 0u);
  ASSERT_EQ(image.paths.size(), 3u);
  EXPECT_EQ(image.paths[0].value, -32768);
  EXPECT_EQ(image.paths[0].bottom, -4);
  // Index 16 is 'c': fifteen single points, then 'C' at 15. Its numbers -1 -2 -3 -4 -5 -6 are read
  // as x0 y0 x1 y1 x2 y2.
  EXPECT_EQ(image.paths[0].points[16].kind, 'c');
  EXPECT_EQ(image.paths[0].points[16].x[1], -3);  // pairs: x0 y0 x1 y1 x2 y2
  EXPECT_EQ(image.paths[0].points[16].y[0], -2);
  EXPECT_EQ(image.paths[0].points[0].x[2], -1);
  EXPECT_EQ(image.paths[1].points[1].kind, 0);
  // "raw Z 1 2 3 4 5 6" gives x = 1, 2, 3 and y = 4, 5, 6.
  EXPECT_EQ(image.paths[1].points[0].x[1], 2);  // raw: file order x0 x1 x2 y0 y1 y2
  EXPECT_EQ(image.paths[1].points[0].y[0], 4);
  EXPECT_EQ(image.paths[2].points.size(), 0u);
  // Short forms are used wherever they lose nothing.
  EXPECT_NE(text.find("\nL 1 -2\n"), std::string::npos);
  EXPECT_NE(text.find("\nraw L 1 2 3 -1 -1 -1\n"), std::string::npos);
  EXPECT_NE(text.find("\nM 2147483647 -2147483648\n"), std::string::npos);
}

TEST(PlotTextTest, HeaderFieldsLeftOutKeepZero) {
  const std::vector<uint8_t> bytes = TextToBytes("path 0\nM 1 2\n");
  // The size is an 8-byte chunk head, a 4387-byte header block, an 8-byte DATA head, a 24-byte
  // path record and a 25-byte point: one kind byte and six 4-byte numbers.
  ASSERT_EQ(bytes.size(), 8u + 4387 + 8 + 24 + 25);
  for (size_t i = 8; i < 8 + 4387; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // Zero fields are left out of the text, and a formatted text opens with the "# plot data file"
  // comment.
  EXPECT_EQ(BytesToText(bytes, nullptr), "# plot data file\npath 0\nM 1 2\n");
  // All -1 bounds are written as an empty list, which is not the same as zero.
  const std::string allMinusOne = "# plot data file\nheader.rowBounds =\n";
  const std::vector<uint8_t> b2 = TextToBytes(allMinusOne);
  // Byte 975 of the block lies in the row bounds, which are now filled with -1 rather than zero.
  EXPECT_EQ(b2[8 + 975], 0xff);
  EXPECT_EQ(BytesToText(b2, nullptr), allMinusOne);
  const std::string all = "# plot data file\nheader.panelSelect = all\n";
  EXPECT_EQ(BytesToText(TextToBytes(all), nullptr), all);
}

TEST(PlotTextTest, HeaderLengthsOtherThanTheBlock) {
  // Both shorter and longer lengths are tried. The chunk carries exactly length bytes, so the file
  // size follows it.
  for (int32_t length : {0, 1, 100, 4386, 4388, 6000}) {
    const std::string text = "# plot data file\nheader.length = " + std::to_string(length) +
                             "\nheader.description = abc\npath 1\n";
    const std::vector<uint8_t> bytes = TextToBytes(text);
    EXPECT_EQ(hdr::Load<int32_t>(bytes.data() + 4), length);
    EXPECT_EQ(bytes.size(), 8u + length + 8 + 24);
    EXPECT_EQ(TextToBytes(BytesToText(bytes, nullptr)), bytes) << "length " << length;
  }
}

TEST(PlotTextTest, RandomFilesRoundTripByteForByte) {
  std::mt19937 rng(99);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto any32 = [&] { return static_cast<int32_t>(rng()); };
  for (int round = 0; round < 200; ++round) {
    PlotImage image;
    // One round in four uses a random header length instead of the block size.
    image.headerLength = pick(0, 3) == 0 ? pick(0, 5000) : 4387;
    for (size_t f = 0; f < kHeaderFieldCount; ++f) {
      const HeaderFieldInfo& field = kHeaderFields[f];
      if (pick(0, 2) == 0) continue;
      uint8_t* p = image.header.raw + field.offset;
      switch (field.type) {
        case HeaderFieldType::kText: {
          const int n = pick(0, static_cast<int>(field.size) - 1);
          // Text bytes are drawn from 1 to 255 and kept shorter than the field, so a NUL
          // terminator always remains and no text carries a NUL.
          for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(pick(1, 255));
          break;
        }
        case HeaderFieldType::kI16: hdr::Store<int16_t>(p, static_cast<int16_t>(rng())); break;
        case HeaderFieldType::kU8: *p = static_cast<uint8_t>(rng()); break;
        case HeaderFieldType::kI32: hdr::Store<int32_t>(p, any32()); break;
        case HeaderFieldType::kF32: {
          // Floats come from scaled integers, so no random bit pattern forms a NaN like the one
          // the warning test shows cannot be written as text.
          float v = std::ldexp(static_cast<float>(any32()), pick(-60, 20));
          hdr::Store<float>(p, v);
          break;
        }
        case HeaderFieldType::kI32Array:
          for (size_t i = 0; i < field.size; ++i) hdr::Store<int32_t>(p + 4 * i, pick(0, 3) ? any32() : -1);
          break;
        case HeaderFieldType::kU8Array:
          // Panel bytes are only 0 or 1. Other values are written as 0 and would not round trip.
          for (size_t i = 0; i < field.size; ++i) p[i] = pick(0, 9) == 0;
          break;
      }
    }
    // Only the bytes a chunk of this length carries are in the file.
    if (image.headerLength < 4387)
      std::memset(image.header.raw + image.headerLength, 0, 4387 - image.headerLength);
    for (int c = pick(0, 2); c > 0; --c) {
      ChunkImage chunk;
      for (auto& b : chunk.tag) b = static_cast<uint8_t>(pick(0, 255));
      // The text refuses DATA as a chunk tag, so a random DATA tag is changed.
      if (std::memcmp(chunk.tag.data(), "DATA", 4) == 0) chunk.tag[0] = 'X';
      chunk.data.resize(static_cast<size_t>(pick(0, 20)));
      for (auto& b : chunk.data) b = static_cast<uint8_t>(pick(0, 255));
      image.chunks.push_back(chunk);
    }
    for (int n = pick(0, 6); n > 0; --n) {
      PathImage path;
      path.value = static_cast<int16_t>(rng());
      if (pick(0, 1)) path.left = any32(), path.top = any32(), path.right = any32(), path.bottom = any32();
      for (int m = pick(0, 30); m > 0; --m) {
        PointImage p;
        // Three points in four use a known letter. The rest use any byte, which needs a raw line.
        p.kind = static_cast<uint8_t>(pick(0, 3) ? "LMCcmlqZ"[pick(0, 7)] : pick(0, 255));
        for (int k = 0; k < 3; ++k) {
          // Pair 0 and curve pairs are always filled. Other pairs are filled one time in five,
          // which forces raw lines for non-curve points.
          const bool keep = k == 0 || p.kind == 'C' || p.kind == 'c' || pick(0, 4) == 0;
          p.x[k] = keep ? any32() : -1;
          p.y[k] = keep ? any32() : -1;
        }
        path.points.push_back(p);
      }
      image.paths.push_back(std::move(path));
    }
    const std::vector<uint8_t> bytes = Encode(image);
    std::vector<std::string> warnings;
    const std::string text = BytesToText(bytes, &warnings);
    ASSERT_EQ(TextToBytes(text), bytes) << "round " << round << "\n" << text;
    // Warnings only ever concern the reader's tag scan here.
    for (const std::string& w : warnings) EXPECT_NE(w.find("scan for DATA"), std::string::npos) << w;
  }
}

TEST(PlotTextTest, ErrorsNameTheLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Thirty-two bytes overflow the penUp field, which holds 31 bytes and a NUL.
  const std::string bigText = "header.penUp = " + std::string(32, 'x') + "\n";
  std::string fiftyOneBounds = "header.rowBounds =";
  for (int i = 0; i < 51; ++i) fiftyOneBounds += " 1";
  const std::vector<Case> cases = {
      {"header.nonsense = 1\n", "line 1: unknown header field 'nonsense'"},
      {"# c\n\nheader.copies = 40000\n", "line 3: header.copies: number 40000 out of range (-32768 to 32767)"},
      {"header.copies = 2\nheader.copies = 3\n", "line 2: header.copies is given twice"},
      {"header.copies = two\n", "line 1: header.copies: 'two' is not a whole number"},
      {"header.copies 2\n", "line 1: expected 'header.<field> = <value>'"},
      {bigText, "line 1: header.penUp: text of 32 bytes is longer than its field (31 bytes and the terminator)"},
      {"header.penUp = a\\qb\n", "line 1: header.penUp: unknown escape '\\q'"},
      {"header.penUp = a\\x4\n", "line 1: header.penUp: '\\x' needs two hex digits"},
      {"header.penUp = a\\x00b\n", "line 1: header.penUp: a text cannot hold a NUL byte"},
      {"header.sendInit1 = 256\n", "line 1: header.sendInit1: number 256 out of range (0 to 255)"},
      {"header.scaleDivisor = 1e50\n", "line 1: header.scaleDivisor: number 1e50 out of range for a 32-bit float"},
      {"header.scaleDivisor = 1,5\n", "line 1: header.scaleDivisor: '1,5' is not a number"},
      {"header.panelSelect = 50,1\n", "line 1: header.panelSelect: number 50 out of range (0 to 49)"},
      {"header.panelSelect = 5\n", "line 1: header.panelSelect: '5' is not a column,row pair"},
      {fiftyOneBounds, "line 1: header.rowBounds: more than 50 values"},
      {"header.length = -1\n", "line 1: number -1 out of range (0 to 2147483647)"},
      {"path 0\nM 1 2\nX 1 2\n", "line 3: unknown point letter 'X' (other letters need a raw line)"},
      {"path 0\nL 1\n", "line 2: a point has two numbers: x y"},
      {"path 0\nC 1 2 3 4\n", "line 2: a curve point has six numbers: x0 y0 x1 y1 x2 y2"},
      {"path 0\nraw Z 1 2 3\n", "line 2: a raw point has six numbers: x0 x1 x2 y0 y1 y2"},
      {"path 0\nraw ZZ 1 2 3 4 5 6\n", "line 2: a point letter is one character"},
      {"path 0\nL 1 2147483648\n", "line 2: number 2147483648 out of range (-2147483648 to 2147483647)"},
      {"M 1 2\n", "line 1: a point before the first path line"},
      {"path 40000\n", "line 1: number 40000 out of range (-32768 to 32767)"},
      {"path 0 1 2 3\n", "line 1: expected 'path <value> [<left> <top> <right> <bottom>]'"},
      {"path 0\nheader.copies = 1\n", "line 2: header lines come before the paths"},
      {"path 0\nchunk STAT 00\n", "line 2: chunk lines come before the paths"},
      {"chunk STA 00\n", "line 1: a chunk tag has four characters"},
      {"chunk DATA 00\n", "line 1: DATA is the tag of the path records"},
      {"chunk STAT 0\n", "line 1: hex bytes come in pairs of digits"},
      {"chunk STAT 0g\n", "line 1: '0g' is not a hex byte"},
      {"pathx 0\n", "line 1: unknown line 'pathx'"},
  };
  for (const Case& c : cases) {
    PlotImage image;
    std::string error;
    EXPECT_FALSE(ParsePlotText(c.text, &image, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(PlotTextTest, WindowsLineEndsAndBlankLinesAreAccepted) {
  // CR before the newline, blank lines, leading spaces and comment lines all leave the bytes
  // unchanged.
  EXPECT_EQ(TextToBytes("header.penUp = PU\r\n\r\n  # note\r\npath 0\r\n  M 1 2\r\n"),
            TextToBytes("header.penUp = PU\npath 0\nM 1 2\n"));
}

TEST(PlotTextTest, PathOfMoreThan65535PointsIsRefused) {
  std::string text = "path 0\n";
  for (int i = 0; i < 65536; ++i) text += "L 1 1\n";
  PlotImage image;
  std::string error;
  EXPECT_FALSE(ParsePlotText(text, &image, &error));
  EXPECT_EQ(error, "line 65537: a path holds at most 65535 points");
  image = PlotImage{};
  image.paths.resize(1);
  image.paths[0].points.resize(65536);
  std::vector<uint8_t> bytes;
  // The encoder refuses the same count when given an image directly.
  EXPECT_FALSE(EncodePlotBytes(image, &bytes, &error));
}

TEST(PlotTextTest, BrokenFilesAreRefusedByTheDecoder) {
  const std::vector<uint8_t> good = TextToBytes("chunk STAT 0102\npath 0\nM 1 2\npath 1\n");
  // The STAT chunk starts at 4395 and, with its two bytes, takes 10, so the DATA chunk starts at
  // 4405.
  const size_t chunk = 8 + 4387, data = chunk + 10;
  struct Case {
    const char* name;
    size_t offset;  // where a value is patched in, or the size to cut to
    int32_t value;
    bool cut;
    const char* error;
  };
  // Record 1 starts at 4405 + 8 = 4413. Record 2 starts 24 + 25 later, at 4462. Cutting one byte
  // leaves that empty record short.
  const std::vector<Case> cases = {
      {"too short", 3, 0, true, "not a plot data file: it does not start with HEAD and a length"},
      {"not HEAD", 0, 0x44414548 + 1, false, "not a plot data file: it does not start with HEAD and a length"},
      {"header length", 4, 100000, false, "the header chunk's length 100000 does not fit the file"},
      {"negative header length", 4, -5, false, "the header chunk's length -5 does not fit the file"},
      {"chunk length", chunk + 4, 1000, false, "chunk STAT at offset 4395: its length 1000 does not fit the file"},
      {"no DATA", data, 0x41544158, false, "no DATA chunk at offset"},
      {"negative data length", data + 4, -1, false, "the data length -1 is negative"},
      {"cut in a record", good.size() - 1, 0, true, "path record 2 at offset 4462 (0 points) runs past the end of the file"},
      {"point count", data + 8 + 18, 2, false, "path record 1 at offset 4413 (2 points) runs past the end of the file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.cut) bytes.resize(c.offset);
    else hdr::Store<int32_t>(bytes.data() + c.offset, c.value);
    PlotImage image;
    std::string error;
    EXPECT_FALSE(DecodePlotBytes(bytes.data(), bytes.size(), &image, nullptr, &error)) << c.name;
    // Only the start is compared, since some errors go on to name an offset.
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.name;
  }
}

TEST(PlotTextTest, DecoderSaysWhatTheTextCannotCarry) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> mutate;
    const char* warning;
  };
  const std::string base = "header.length = 4390\nheader.penUp = PU\nchunk INFO 00\npath 0\nM 1 2\n";
  // With length 4390 the block is followed by three padding bytes. INFO's single data byte is at 8
  // + 4390 + 8 = 4406, DATA at 4407 and the record at 4415.
  const size_t block = 8, chunkByte = 8 + 4390 + 8, data = chunkByte + 1, record = data + 8;
  const std::vector<Case> cases = {
      {"text tail", [&](auto& b) { b[block + 512 + 5] = 'x'; },
       "header.penUp: bytes after the text's terminator are not zero; they are dropped"},
      {"text without terminator", [&](auto& b) { std::memset(&b[block + 544], 'y', 32); },
       "header.penDown: text fills its field without a terminator; its last byte is dropped"},
      {"unread bytes", [&](auto& b) { b[block + 870] = 1; },
       "header bytes 864 to 895 are not read and not zero; they are dropped"},
      {"panel byte", [&](auto& b) { b[block + 1375 + 7] = 2; },
       "header.panelSelect: bytes other than 0 and 1 are written as 0"},
      {"padding", [&](auto& b) { b[block + 4388] = 1; },
       "the header chunk's bytes after the header block are not zero; they are dropped"},
      {"reserved", [&](auto& b) { b[record + 21] = 9; },
       "path record 1: reserved bytes are not zero; they are dropped"},
      {"trailing", [&](auto& b) { b.push_back(0); }, "1 bytes after the path records are dropped"},
      {"data length", [&](auto& b) { hdr::Store<int32_t>(&b[data + 4], 10); },
       "the data length 10 differs from the records' total; the text gives the total"},
      {"hidden tag", [&](auto& b) { b[chunkByte] = 'D'; },
       "the reader's scan for DATA would not find it instead of offset 4407"},
      {"odd float", [&](auto& b) { hdr::Store<uint32_t>(&b[block + 896], 0x7fc00001u); },
       "header.scaleDivisor: the value's exact bits (0x7fc00001) cannot be written as text"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = TextToBytes(base);
    c.mutate(bytes);
    std::vector<std::string> warnings;
    BytesToText(bytes, &warnings);
    // Each mutation must produce exactly one warning, so a change that also disturbed another
    // field would fail here.
    ASSERT_EQ(warnings.size(), 1u) << c.name << "\n" << Join(warnings);
    EXPECT_EQ(warnings[0].substr(0, std::strlen(c.warning)), c.warning) << c.name;
  }
}

// ---- the tool ----

class PlotToolTest : public ::testing::Test {
 protected:
  // The tool is found under BLADERUN_BUILD_DIR, or the current directory when that is unset. The
  // directory name joins the gtest seed with a random_device value, so concurrent runs get
  // separate directories.
  void SetUp() override {
    const char* build = std::getenv("BLADERUN_BUILD_DIR");
    tool_ = std::string(build ? build : ".") + "/bladerun-plot";
    dir_ = std::filesystem::temp_directory_path() /
           ("bladerun-plot-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string P(const std::string& name) { return (dir_ / name).string(); }
  // Runs the tool, its stdout and stderr into the files named (into run.out
  // and run.err in the directory when not named).
  int Run(std::vector<std::string> args, const std::string& out = "", const std::string& err = "") {
    args.insert(args.begin(), tool_);
    proc::Options options;
    options.out = out;
    options.err = err;
    return proc::Run(args, P("run"), 30000, options);
  }
  // A missing file reads as an empty string.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Binary mode keeps the newlines in the bytes as given.
  static void Put(const std::string& path, const std::string& s) {
    std::ofstream(path, std::ios::binary) << s;
  }
  std::string tool_;
  std::filesystem::path dir_;
};

TEST_F(PlotToolTest, EncodeDecodeEncodeGivesTheSameFile) {
  Put(P("in.txt"), FullText());
  ASSERT_EQ(Run({"encode", P("in.txt"), P("a.plt")}), 0);
  // Decode writes the text to stdout, here a.txt. An empty stderr means no warnings.
  ASSERT_EQ(Run({"decode", P("a.plt")}, P("a.txt"), P("err")), 0);
  EXPECT_EQ(Slurp(P("err")), "");
  ASSERT_EQ(Run({"encode", P("a.txt"), P("b.plt")}), 0);
  const std::string a = Slurp(P("a.plt"));
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(Slurp(P("b.plt")), a);
  const std::vector<uint8_t> expected = TextToBytes(FullText());
  // The tool's file must match the library's encoding of the same text.
  EXPECT_EQ(a, std::string(expected.begin(), expected.end()));
}

TEST_F(PlotToolTest, ErrorsNameFileAndLineAndFail) {
  Put(P("bad.txt"), "path 0\nM 1 2\nheader.copies = 1\n");
  EXPECT_EQ(Run({"encode", P("bad.txt"), P("out.plt")}, "", P("err")), 1);
  // Errors are prefixed with the input path and end with a newline.
  EXPECT_EQ(Slurp(P("err")), P("bad.txt") + ": line 3: header lines come before the paths\n");
  // A parse error must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(P("out.plt")));

  // Four bytes are too short to hold the tag and a length.
  Put(P("bad.plt"), "HEAD");
  EXPECT_EQ(Run({"decode", P("bad.plt")}, "", P("err")), 1);
  EXPECT_EQ(Slurp(P("err")),
            P("bad.plt") + ": not a plot data file: it does not start with HEAD and a length\n");
  EXPECT_EQ(Run({"decode", P("missing.plt")}, "", P("err")), 1);
  EXPECT_NE(Run({"frobnicate"}), 0);
}

}  // namespace
