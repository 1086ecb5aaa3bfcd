// The resource library as built from resources/bladerun.rsrc, its loader and
// its compiler.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/api/resources.h"
#include "platform/common/dlx_format.h"
#include "platform/fake/fake.h"
#include "tests/support/process.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector, because the
// stream then yields nothing.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates before writing, so a shorter damaged copy never keeps the tail of an earlier, longer
// one at the same path.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The buffer is prefilled with 0x7f so that strlen stops only at a terminator the loader wrote;
// the count LoadResourceString returns must equal that length, and the text up to it is returned.
std::string Load(ModuleHandle lib, unsigned id, int size = 512) {
  std::vector<char> buf(static_cast<size_t>(size), '\x7f');
  int n = LoadResourceString(lib, id, buf.data(), size);
  EXPECT_EQ(n, static_cast<int>(std::strlen(buf.data())));
  return buf.data();
}

// Each test gets a fresh fake platform and the library built beside the test binary, which is
// freed again after the test.
class ResourceLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    lib_ = LoadResourceLibrary("BLADERUN.DLX");
    ASSERT_NE(lib_, nullptr) << "BLADERUN.DLX not found beside " << proc::BuildDir();
  }
  void TearDown() override { FreeResourceLibrary(lib_); }
  ModuleHandle lib_ = nullptr;
};

// Every string the program loads, with the buffer it loads it into: each must
// be there and fit, so that nothing the user reads is cut.
struct StringUse {
  unsigned id;
  // Size in bytes of the buffer the program loads the string into, terminator included.
  int buffer;
};
const StringUse kStrings[] = {
    {1, 128},   {2, 128},   {3, 128},   {5, 128},   {6, 32},    {7, 255},   {8, 255},
    {9, 255},   {10, 255},  {11, 255},  {12, 255},  {15, 255},  {81, 128},  {86, 128},
    {87, 100},  {100, 128}, {101, 128}, {102, 128}, {104, 256}, {105, 50},  {106, 256},
    {204, 512}, {207, 512}, {208, 512}, {209, 512}, {211, 512}, {213, 512}, {214, 512},
    {215, 512}, {216, 512}, {217, 512}, {218, 512}, {219, 512}, {220, 512}, {221, 512},
    {222, 512}, {223, 512}, {224, 512}, {225, 512}, {226, 512}, {304, 512}, {309, 260},
};

TEST_F(ResourceLibraryTest, EveryStringIsPresentAndFitsItsBuffer) {
  for (const StringUse& s : kStrings) {
    SCOPED_TRACE("string " + std::to_string(s.id));
    // A large buffer first, to learn the full text whatever buffer the program uses.
    std::string full = Load(lib_, s.id, 4096);
    EXPECT_FALSE(full.empty());
    // Strictly less: a text of buffer - 1 characters plus its terminator is the most that fits.
    EXPECT_LT(full.size(), static_cast<size_t>(s.buffer));
    // Loading into the program's own size must then give the same text, so nothing is cut there.
    EXPECT_EQ(Load(lib_, s.id, s.buffer), full);
  }
  // The messages that hold at most 128 characters of a string each.
  for (unsigned id : {1u, 2u, 3u, 5u, 100u, 101u, 102u}) EXPECT_LE(Load(lib_, id).size(), 128u);
}

// Each option error string must start with "Option XY" and show the option's opening form
// somewhere in its text.
TEST_F(ResourceLibraryTest, OptionErrorsNameTheirOptionAndItsForm) {
  struct Option {
    unsigned id;
    const char* form;  // the option's own opening, as a user writes it
  };
  const Option options[] = {{207, "(AL:"}, {208, "(PP:"}, {209, "(AT:"}, {211, "(OP:"},
                            {213, "{TI:"}, {214, "{TE:"}, {215, "(EM:"}, {216, "(FF:"},
                            {217, "(IN:"}, {218, "(BH:"}, {219, "(BS:"}, {220, "(OC:"},
                            {221, "(SM:"}, {222, "(GB:"}, {223, "(AW:"}, {224, "(IC:"},
                            {225, "(PC:"}, {226, "(RG:"}};
  for (const Option& o : options) {
    std::string text = Load(lib_, o.id);
    // Takes the two letters after the bracket: "(AL:" gives "AL", so the name looked for is
    // "Option AL".
    std::string name = std::string("Option ") + std::string(o.form + 1, 2);
    // rfind from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind(name, 0), 0u) << text;
    EXPECT_NE(text.find(o.form), std::string::npos) << text;
  }
  // One message is also checked word for word, not only by its name and form.
  EXPECT_EQ(Load(lib_, 222), "Option GB: expected (GB:size,time) with two whole numbers");
}

// String 309 is a printf-style format; it must take exactly two %s conversions and no other.
TEST_F(ResourceLibraryTest, TipFormatTakesExactlyTwoTexts) {
  std::string tip = Load(lib_, 309, 260);
  size_t first = tip.find("%s");
  ASSERT_NE(first, std::string::npos);
  // Searching from first + 2 keeps the same %s from being found twice.
  size_t second = tip.find("%s", first + 2);
  ASSERT_NE(second, std::string::npos);
  // No other conversion: the job name and port word are the only arguments.
  std::string rest = tip;
  // The later %s is erased first: erasing the earlier one would move the later one two places left
  // and leave its offset stale.
  rest.erase(second, 2);
  rest.erase(first, 2);
  // Any % still left, such as a %% or a third conversion, fails here.
  EXPECT_EQ(rest.find('%'), std::string::npos) << tip;
}

// String 104 is a save filter: description and pattern pairs, each part closed by a bar.
TEST_F(ResourceLibraryTest, SaveFilterIsPairsEndedByBars) {
  std::string filter = Load(lib_, 104, 256);
  ASSERT_FALSE(filter.empty());
  EXPECT_EQ(filter.back(), '|');
  std::vector<std::string> parts;
  size_t b = 0;
  // Each bar ends one part; because the text ends in a bar, nothing is left behind the last one.
  // "Text|*.txt|" gives {"Text", "*.txt"}.
  for (size_t e; (e = filter.find('|', b)) != std::string::npos; b = e + 1)
    parts.push_back(filter.substr(b, e - b));
  // An odd count would leave a description without its pattern.
  ASSERT_EQ(parts.size() % 2, 0u) << filter;
  for (size_t i = 0; i < parts.size(); i += 2) {
    EXPECT_FALSE(parts[i].empty());
    // Every second part is a pattern and must begin with "*.".
    EXPECT_EQ(parts[i + 1].rfind("*.", 0), 0u) << parts[i + 1];
  }
}

TEST_F(ResourceLibraryTest, StringsAreCutToTheBuffer) {
  std::string full = Load(lib_, 2);
  ASSERT_GT(full.size(), 10u);
  char buf[16];
  std::memset(buf, 'Q', sizeof buf);
  // A buffer of 10 holds 9 characters and the terminator; the return is the count of characters
  // written, 9.
  EXPECT_EQ(LoadResourceString(lib_, 2, buf, 10), 9);
  EXPECT_EQ(std::string(buf), full.substr(0, 9));
  EXPECT_EQ(buf[10], 'Q');  // nothing written past the buffer

  buf[0] = 'Q';
  // A one-byte buffer has room for the terminator alone, so the text is empty and the count 0.
  EXPECT_EQ(LoadResourceString(lib_, 2, buf, 1), 0);
  EXPECT_EQ(buf[0], '\0');
  buf[0] = 'Q';
  EXPECT_EQ(LoadResourceString(lib_, 2, buf, 0), 0);
  EXPECT_EQ(buf[0], 'Q');  // a zero-size buffer is not touched
}

// These ids lie beside or between the ones in use; each must load as empty text with a count of 0,
// overwriting what the buffer held.
TEST_F(ResourceLibraryTest, MissingStringGivesEmptyText) {
  for (unsigned id : {0u, 4u, 13u, 203u, 210u, 212u, 227u, 9999u}) {
    char buf[32] = "left over";
    EXPECT_EQ(LoadResourceString(lib_, id, buf, sizeof buf), 0) << id;
    EXPECT_STREQ(buf, "") << id;
  }
  char buf[32] = "left over";
  // A null library handle gives the same empty result.
  EXPECT_EQ(LoadResourceString(nullptr, 1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

// Each tray icon must load through the API and carry its id, and in the raw library decode to a 16
// by 16 image whose pixels differ from those of every other icon.
TEST_F(ResourceLibraryTest, TrayIconsLoadAndTheFramesDiffer) {
  std::vector<uint8_t> bytes = ReadBytes(proc::BuildDir() + "/BLADERUN.DLX");
  std::vector<dlx::Located> dir;
  ASSERT_TRUE(dlx::ReadDirectory(bytes.data(), bytes.size(), &dir));
  // Finds the icon entry of that id in the library's directory and decodes it; with no such entry
  // img stays default-built and the size checks below fail.
  auto image = [&](unsigned id) {
    dlx::IconImage img;
    for (const auto& e : dir)
      if (e.kind == dlx::kIcon && e.id == id) {
        EXPECT_TRUE(dlx::DecodeIcon(bytes.data() + e.offset, e.length, &img));
      }
    return img;
  };
  // A set drops equal pixel arrays, so its size is the number of distinct pictures.
  std::set<std::vector<uint8_t>> busy;
  for (unsigned id : {400u, 401u, 402u, 403u, 404u, 405u, 406u, 407u, 408u, 500u, 501u}) {
    IconHandle icon = LoadResourceIcon(lib_, id);
    ASSERT_NE(icon, nullptr) << id;
    EXPECT_EQ(IconResourceId(icon), id);
    DestroyIcon(icon);
    dlx::IconImage img = image(id);
    EXPECT_EQ(img.width, 16);
    EXPECT_EQ(img.height, 16);
    busy.insert(img.rgba);
  }
  EXPECT_EQ(busy.size(), 11u) << "every frame is a picture of its own";
  // Ids just outside the two ranges, and 0, must give no icon.
  for (unsigned id : {0u, 399u, 409u, 499u, 502u}) EXPECT_EQ(LoadResourceIcon(lib_, id), nullptr);
  EXPECT_EQ(IconResourceId(nullptr), 0u);
}

// Dialog 20000 must have a caption and exactly the six controls the shell uses, each lying inside
// the dialog.
TEST_F(ResourceLibraryTest, JobListDialogHasItsControls) {
  DialogTemplate d;
  ASSERT_TRUE(LoadResourceDialog(lib_, 20000, &d));
  EXPECT_FALSE(d.caption.empty());
  std::set<uint16_t> ids;
  for (const DialogControl& c : d.controls) {
    ids.insert(c.id);
    EXPECT_GE(c.x, 0);
    EXPECT_GE(c.y, 0);
    EXPECT_LE(c.x + c.width, d.width) << c.id;
    EXPECT_LE(c.y + c.height, d.height) << c.id;
    if (c.id == 101) {
      EXPECT_EQ(c.kind, ControlKind::kListBox);
      EXPECT_EQ(c.style & 1u, 1u) << "multiple selection";
      EXPECT_EQ(c.style & 2u, 0u) << "not sorted: lines stay in list order";
    } else {
      EXPECT_EQ(c.kind, ControlKind::kButton) << c.id;
      EXPECT_FALSE(c.text.empty()) << c.id;
    }
  }
  EXPECT_EQ(ids, (std::set<uint16_t>{3, 101, 102, 103, 104, 105}));
  // Equal sizes show that no control id occurs twice.
  EXPECT_EQ(d.controls.size(), ids.size());
  DialogTemplate none;
  // Only 20000 is defined; the next id loads nothing.
  EXPECT_FALSE(LoadResourceDialog(lib_, 20001, &none));
}

// ---- the loader on damaged files ----

class DamagedLibraryTest : public ::testing::Test {
 protected:
  // The good copy must be longer than the header so that each damage below, some of which sit in
  // the header, falls inside the file.
  void SetUp() override {
    fake::Reset();
    good_ = ReadBytes(proc::BuildDir() + "/BLADERUN.DLX");
    ASSERT_GT(good_.size(), dlx::kHeaderSize);
    path_ = fake::WindowsDir() + "/damaged.dlx";
  }
  // Always writes to the same path, so each case replaces the file the last case left.
  ModuleHandle LoadBytes(const std::vector<uint8_t>& bytes) {
    WriteBytes(path_, bytes);
    return LoadResourceLibrary(path_.c_str());
  }
  std::vector<uint8_t> good_;
  std::string path_;
};

TEST_F(DamagedLibraryTest, GoodCopyLoads) {
  ModuleHandle lib = LoadBytes(good_);
  ASSERT_NE(lib, nullptr);
  FreeResourceLibrary(lib);
}

TEST_F(DamagedLibraryTest, MalformedFilesAreRefused) {
  struct Damage {
    const char* what;
    size_t offset;  // byte to change (ignored for truncation)
    int value;      // new value, or -1 to cut the file at offset
  };
  const Damage damages[] = {
      {"bad magic", 0, 'X'},
      {"other version", 8, 2},
      {"cut in the header", 10, -1},
      {"cut in the data", 0, -1},  // offset set below: one byte short
      {"entry count beyond the directory", 15, 0x7f},
      {"first entry's offset past the end", 20 + 11, 0x7f},
      {"first entry's length past the end", 20 + 15, 0x7f},
  };
  for (Damage d : damages) {
    SCOPED_TRACE(d.what);
    // Each case starts from the good bytes, so only one damage is present at a time.
    std::vector<uint8_t> bytes = good_;
    if (d.value < 0) {
      // Offset 0 means one byte short of the whole file; any other offset cuts the file to that
      // many bytes.
      bytes.resize(d.offset ? d.offset : bytes.size() - 1);
    } else {
      bytes[d.offset] = static_cast<uint8_t>(d.value);
    }
    ModuleHandle lib = LoadBytes(bytes);
    EXPECT_EQ(lib, nullptr);
    // Freed whatever the load returned, so a copy that loaded in spite of its damage does not stay
    // open into the next case.
    FreeResourceLibrary(lib);
  }
  EXPECT_EQ(LoadResourceLibrary((fake::WindowsDir() + "/absent.dlx").c_str()), nullptr);
  EXPECT_EQ(LoadResourceLibrary(fake::WindowsDir().c_str()), nullptr);  // a directory
  // An empty path must be refused as well.
  EXPECT_EQ(LoadResourceLibrary(""), nullptr);
}

TEST(DlxFormatTest, DialogRoundTripsAndBadDataIsRefused) {
  // Caption, width and height, then the controls; the list box has style 3 and an x of -1, so the
  // round trip must keep style bits and a negative coordinate.
  DialogTemplate d{"Caption", 100, 50, {}};
  d.controls.push_back({7, ControlKind::kButton, 0, 1, 2, 30, 12, "Go"});
  d.controls.push_back({9, ControlKind::kListBox, 3, -1, 0, 40, 40, ""});
  std::vector<uint8_t> data = dlx::EncodeDialog(d);
  DialogTemplate back;
  ASSERT_TRUE(dlx::DecodeDialog(data.data(), data.size(), &back));
  EXPECT_EQ(back.caption, "Caption");
  ASSERT_EQ(back.controls.size(), 2u);
  EXPECT_EQ(back.controls[0].text, "Go");
  EXPECT_EQ(back.controls[1].style, 3u);
  EXPECT_EQ(back.controls[1].x, -1);
  // Every prefix, from no bytes to one byte short of the encoding, must be refused, so no cut
  // record can decode as a smaller dialog.
  for (size_t cut = 0; cut < data.size(); ++cut)
    EXPECT_FALSE(dlx::DecodeDialog(data.data(), cut, &back)) << cut;

  std::string error;
  // Two string entries of the same kind and id: encoding gives no bytes and the error text names
  // the clash with the word "twice".
  std::vector<dlx::Entry> twice = {{dlx::kString, 5, {'a'}}, {dlx::kString, 5, {'b'}}};
  EXPECT_TRUE(dlx::EncodeLibrary(twice, &error).empty());
  EXPECT_NE(error.find("twice"), std::string::npos);
  // A NUL inside string data is refused too: a loaded string would end at it.
  std::vector<dlx::Entry> nul = {{dlx::kString, 5, {'a', 0, 'b'}}};
  EXPECT_TRUE(dlx::EncodeLibrary(nul, &error).empty());
}

// ---- the compiler ----

int RunCompiler(const std::string& source, std::string* out) {
  // Writes the source to in.rsrc in the fake Windows folder, points out at out.dlx beside it, runs
  // the compiler on the two and returns its exit code.
  std::string dir = fake::WindowsDir();
  WriteBytes(dir + "/in.rsrc", std::vector<uint8_t>(source.begin(), source.end()));
  *out = dir + "/out.dlx";
  // Its messages go to dlxc.err beside the source; only the exit code counts here.
  return proc::Run({DLXC_PATH, dir + "/in.rsrc", *out}, dir + "/dlxc", 30000);
}

TEST(ResourceCompilerTest, CompilesTextsWithEscapesAndContinuations) {
  fake::Reset();
  std::string out;
  // The source holds a comment line, string 7 with the escapes \t, \n, \" and \x41 plus a
  // continuation line that starts with a quote, string 8 in UTF-8, a palette giving the letter x a
  // colour, and a 2 by 2 icon of x and . cells.
  ASSERT_EQ(RunCompiler("# note\n"
                        "string 7 \"a\\tb\\n\\\"q\\\" \\x41\"\n"
                        "  \" and more\"\n"
                        "string 8 \"Gr\xC3\xBC\xC3\x9F""e\"\n"
                        "palette\n  x ff0000\nend\n"
                        "icon 3\n  x.\n  .x\nend\n",
                        &out),
            0);
  ModuleHandle lib = LoadResourceLibrary(out.c_str());
  ASSERT_NE(lib, nullptr);
  // \x41 becomes A, and the continuation is joined straight on, the blanks before its opening
  // quote dropped.
  EXPECT_EQ(Load(lib, 7), "a\tb\n\"q\" A and more");
  // Each two-byte UTF-8 sequence becomes one byte: the ü is 0xFC and the ß 0xDF.
  EXPECT_EQ(Load(lib, 8), "Gr\xFC\xDF""e");  // stored in the single-byte code page
  IconHandle icon = LoadResourceIcon(lib, 3);
  EXPECT_EQ(IconResourceId(icon), 3u);
  DestroyIcon(icon);
  FreeResourceLibrary(lib);
}

TEST(ResourceCompilerTest, RefusesBadSources) {
  // Of the uncommented sources: a dialog using control id 1 twice, a list box with the unknown
  // word wide, the unknown keyword strings, and a string id of 70000.
  const char* bad[] = {
      "string 1 \"a\"\nstring 1 \"b\"\n",          // defined twice
      "string 1 \"open\n",                          // unterminated
      "string 1 \"\\x00\"\n",                       // NUL inside
      "string 1 \"\xE2\x82\xAC\"\n",                // not in the code page
      "icon 2\n  ab\nend\n",                        // letters not in the palette
      "palette\n  a 000000\nend\nicon 2\n  aa\n  a\nend\n",  // ragged rows
      "icon 2\n  ..\n",                             // no end
      "dialog 5 10 10 \"x\"\n  button 1 0 0 5 5 \"a\"\n  button 1 0 5 5 5 \"b\"\nend\n",
      "dialog 5 10 10 \"x\"\n  listbox 1 0 0 5 5 wide\nend\n",
      "strings 1 \"a\"\n",
      "string 70000 \"a\"\n",
  };
  fake::Reset();
  for (const char* source : bad) {
    std::string out;
    // Exit code 1 is expected for every refusal; the out file is not looked at.
    EXPECT_EQ(RunCompiler(source, &out), 1) << source;
  }
}

}  // namespace
