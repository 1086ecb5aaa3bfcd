// Option scanner, option readers, DPM options and the handshake selector.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "device/device.h"
#include "platform/api/resources.h"
#include "support/core_fixture.h"

namespace {

// Each test starts from CoreTest's state, with the resource library loaded and a fresh header
// block in place.
class DeviceOptionsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    library_ = LoadResourceLibrary("BLADERUN.DLX");
    ASSERT_NE(library_, nullptr);  // the message texts are compared with its strings
    // Stored where the code under test finds its message texts, so the boxes and ResourceText read
    // the same strings.
    gRecords->app->resourceLibrary = library_;
    // Value-initialised, so the header fields start zeroed. ReadHeader and the selector test write
    // into this block.
    gRecords->job->header = new HeaderBlock{};
  }
  void TearDown() override {
    // Freed before the base TearDown runs, which undoes SetUp in reverse order.
    FreeResourceLibrary(library_);
    CoreTest::TearDown();
  }

  DeviceSettings& S() { return gRecords->job->settings; }

  // Runs the description readers on `description` and returns what is left.
  std::string ReadDescription(const std::string& description) {
    // The readers cut options out of the text in place, so they get a writable, NUL-terminated
    // copy. The remainder is whatever precedes the first NUL afterwards.
    std::vector<char> text(description.begin(), description.end());
    text.push_back('\0');
    ReadDeviceOptions(text.data());
    return text.data();
  }

  // Sets the header text and runs the header readers; returns what is left.
  std::string ReadHeader(const std::string& description) {
    HeaderBlock& h = *gRecords->job->header;
    // Zeroing the whole field first keeps a longer earlier text from leaving a tail behind. It
    // also supplies the terminator that the memcpy does not copy, provided `description` is
    // shorter than the field.
    std::memset(h.description(), 0, hdr::description.size);
    std::memcpy(h.description(), description.data(), description.size());
    ReadHeaderOptions(h);
    return h.description();
  }

  std::string ResourceText(unsigned id) {
    char buffer[kMessageTextSize];
    // Looked up by id in the same library the fixture stored in gRecords.
    LoadResourceString(library_, id, buffer, sizeof buffer);
    return buffer;
  }

  // Expects exactly one option error box, for `tag` with message `id`.
  void ExpectOneErrorBox(const std::string& tag, unsigned id) {
    // ASSERT in a helper returns only from the helper, so the caller's later checks still run
    // after a failure here.
    ASSERT_EQ(fake::Boxes().size(), 1u);
    const fake::Box& box = fake::Boxes()[0];
    EXPECT_EQ(box.text, ResourceText(id));
    // The caption is the caption resource followed directly by the option's tag, e.g. "(PP:".
    EXPECT_EQ(box.caption, ResourceText(kOptionErrorCaption) + tag);
    EXPECT_EQ(box.style, kMbOk | kMbIconExclamation);
  }

  ModuleHandle library_ = nullptr;
};

// ---- the scanner ----

TEST_F(DeviceOptionsTest, NumbersAreReadWithoutTheLocale) {
  struct Case {
    const char* text;
    int result;
    double value;  // stays -99 when not converted
    const char* left;
  };
  // A read option is removed and the text around it closes up ("a(XX: -1.5e3)b" leaves "ab"). A
  // malformed one leaves the text and the -99 sentinel untouched. An underflow such as 1e-400 is
  // taken as 0, while an overflow, inf and nan are refused. For "2,5" only the 2 converts, yet the
  // option up to ')' still goes.
  const Case cases[] = {
      {"(XX:2.5)", kOptionRead, 2.5, ""},
      {"a(XX: -1.5e3)b", kOptionRead, -1500.0, "ab"},
      {"(XX:+.5)", kOptionRead, 0.5, ""},
      {"(XX:5.)", kOptionRead, 5.0, ""},
      {"(XX:7e)", kOptionRead, 7.0, ""},  // an "e" without digits is not taken
      {"(XX:1e-400)", kOptionRead, 0.0, ""},
      {"(XX:1e999)", kOptionMalformed, -99, "(XX:1e999)"},
      {"(XX:inf)", kOptionMalformed, -99, "(XX:inf)"},
      {"(XX:nan)", kOptionMalformed, -99, "(XX:nan)"},
      {"(XX:,5)", kOptionMalformed, -99, "(XX:,5)"},
      {"(XX:2,5)", kOptionRead, 2.0, ""},  // a decimal comma is not a decimal point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
    double value = -99;
    EXPECT_EQ(ScanOption(text.data(), "(XX:", "(XX:%lf)", {&value}, 0), c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_STREQ(text.data(), c.left);
  }
}

TEST_F(DeviceOptionsTest, IntegersAreSignedAndHeldWithinInt32) {
  struct Case {
    const char* text;
    int result;
    int32_t value;
  };
  // A fraction is cut at the point ("1.9" gives 1). Values beyond int32 are held at INT32_MAX or
  // INT32_MIN rather than refused. A sign or tag with no digits is malformed.
  const Case cases[] = {
      {"(XX:42)", kOptionRead, 42},
      {"(XX:\t-7)", kOptionRead, -7},
      {"(XX:1.9)", kOptionRead, 1},
      {"(XX:99999999999)", kOptionRead, INT32_MAX},
      {"(XX:-99999999999)", kOptionRead, INT32_MIN},
      {"(XX:)", kOptionMalformed, -99},
      {"(XX:-)", kOptionMalformed, -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
    int32_t value = -99;
    EXPECT_EQ(ScanOption(text.data(), "(XX:", "(XX:%d)", {&value}, 0), c.result);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(DeviceOptionsTest, TextFieldTakesItsCharacterSetAndStopsAtAnyOther) {
  char field[32] = "old";
  char text[] = "(XX:Az09;[\\]^_`.rest)";
  EXPECT_EQ(ScanOption(text, "(XX:", "(XX:%[A-z0-9;])", {field}, 0), kOptionRead);
  EXPECT_STREQ(field, "Az09;[\\]^_`");
  EXPECT_STREQ(text, "");

  // A first character outside the set, including a space or a byte above 127, makes the option
  // malformed and leaves the field as it was.
  for (const char* bad : {"(XX:{a)", "(XX:-a)", "(XX: a)", "(XX:)", "(XX:\xe9)"}) {
    SCOPED_TRACE(bad);
    std::vector<char> t(bad, bad + std::strlen(bad) + 1);
    std::strcpy(field, "old");
    EXPECT_EQ(ScanOption(t.data(), "(XX:", "(XX:%[A-z0-9;])", {field}, 0), kOptionMalformed);
    EXPECT_STREQ(field, "old");
  }
}

TEST_F(DeviceOptionsTest, MissingClosingCharacterIsMalformedAndKeepsTheText) {
  char text[] = "X(PP:2.5";
  // Set to 3.0 so that the later 0.0 shows the reader overwrote it.
  S().ppFactor = 3.0;
  ReadPpOption(text);
  EXPECT_STREQ(text, "X(PP:2.5");
  ExpectOneErrorBox("(PP:", 208);
  // Counted as given: nothing was converted, so the value is 0.
  EXPECT_EQ(S().ppFactor, 0.0);
}

TEST_F(DeviceOptionsTest, ClosingCharacterComesFromTheFormat) {
  // TI closes with a brace; a parenthesis inside is not its end.
  EXPECT_EQ(ReadDescription("{TI:ab)}X"), "X");
  EXPECT_STREQ(S().tiText, "ab");
  EXPECT_EQ(S().tiGiven, 1);
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(DeviceOptionsTest, TagsAreMatchedWithCase) {
  // Tags match exactly and with case, so neither option is cut out. ppFactor ends at 1.0, the
  // value seen here when no PP option is read.
  EXPECT_EQ(ReadDescription("(pp:2)(PP :3)"), "(pp:2)(PP :3)");
  EXPECT_EQ(S().ppFactor, 1.0);
}

// ---- readers ----

TEST_F(DeviceOptionsTest, OptionsAreCutOutAndTheRestIsTheInitialisationText) {
  EXPECT_EQ(ReadDescription("(PP:2.5)(EM:1)XYZ"), "XYZ");
  EXPECT_EQ(S().ppFactor, 2.5);
  EXPECT_EQ(S().emMode, 1);
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(DeviceOptionsTest, EveryReaderStoresItsFields) {
  // TI and TE close with braces and the others with parentheses. Text outside any option ("IN;"
  // and "SP1;") stays in order.
  std::string left = ReadDescription(
      "IN;{TI:title}{TE:end}(FF:VS10)(IN:25)(BS:4)(SM:45.5,30,7)(IC:PU1,PD2,2)"
      "(AW:)(EM:0)SP1;");
  EXPECT_EQ(left, "IN;SP1;");
  const DeviceSettings& s = S();
  EXPECT_STREQ(s.tiText, "title");
  EXPECT_STREQ(s.teText, "end");
  EXPECT_STREQ(s.ffText, "VS10");
  EXPECT_EQ(s.inValue, 25);
  EXPECT_EQ(s.bsValue, 4);
  EXPECT_STREQ(s.icName1, "PU1");
  EXPECT_STREQ(s.icName2, "PD2");
  EXPECT_EQ(s.icValue, 2);
  EXPECT_EQ(s.emMode, 0);
  for (int32_t flag : {s.tiGiven, s.teGiven, s.ffGiven, s.inGiven, s.bsGiven, s.icGiven, s.awGiven})
    EXPECT_EQ(flag, 1);
  // OC is absent from the text, so its flag stays 0 while every other tag's flag is set.
  EXPECT_EQ(s.ocGiven, 0);
  // SM's values go to their own record, not to DeviceSettings.
  EXPECT_EQ(gRecords->sm->smValue, 45.5);
  EXPECT_EQ(gRecords->sm->smCount, 30);
  EXPECT_EQ(gRecords->sm->smLong, 7);
  EXPECT_EQ(gRecords->sm->smGiven, 1);
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(DeviceOptionsTest, HeaderOptionsAreReadInTheirOrder) {
  // One call reads all four header tags. The DPM option fills the first table entry.
  EXPECT_EQ(ReadHeader("(OP:3)(DPM:4,PEN)(AL:1234.5)(AT:PA,1)REST"), "REST");
  EXPECT_EQ(S().opMode, 3);
  EXPECT_EQ(gRecords->dpm->dpmCount, 1);
  EXPECT_EQ(gRecords->dpm->entries[0].dpmNumber, 4);
  EXPECT_EQ(S().alLimit, 1234.5);
  EXPECT_EQ(S().alGiven, 1);
  EXPECT_STREQ(S().atName, "PA");
  EXPECT_EQ(S().atValue, 1);
  EXPECT_EQ(S().atGiven, 1);
}

TEST_F(DeviceOptionsTest, HeaderTextIsEndedWithinItsField) {
  HeaderBlock& h = *gRecords->job->header;
  // Fills the field and the penUp bytes with 'A', leaving no terminator anywhere. The reader must
  // end the text one byte short of the field's size.
  std::memset(h.raw, 'A', hdr::description.size + hdr::penUp.size);
  ReadHeaderOptions(h);
  EXPECT_EQ(std::strlen(h.description()), hdr::description.size - 1);
}

TEST_F(DeviceOptionsTest, MalformedOpShowsItsMessageAndSetsZero) {
  EXPECT_EQ(ReadHeader("(OP:x)"), "(OP:x)");
  EXPECT_EQ(S().opMode, 0);
  ExpectOneErrorBox("(OP:", 211);
}

TEST_F(DeviceOptionsTest, MalformedOptionCountsAsGivenWithWhatWasConverted) {
  // Set to 5 so the check below shows the unconverted field was zeroed. The field converted before
  // the fault, 2.5, is kept.
  gRecords->sm->smCount = 5;
  EXPECT_EQ(ReadDescription("(SM:2.5,x,3)"), "(SM:2.5,x,3)");
  EXPECT_EQ(gRecords->sm->smValue, 2.5);
  EXPECT_EQ(gRecords->sm->smCount, 0);
  EXPECT_EQ(gRecords->sm->smLong, 0);
  EXPECT_EQ(gRecords->sm->smGiven, 1);
  ExpectOneErrorBox("(SM:", 221);
}

TEST_F(DeviceOptionsTest, AtFieldsAreScannedInPlace) {
  std::strcpy(S().atName, "OLD");
  S().atValue = 7;
  EXPECT_EQ(ReadHeader("(AT:PA)"), "(AT:PA)");
  EXPECT_STREQ(S().atName, "PA");
  // Unlike SM's count, the unreached AT value keeps its old 7.
  EXPECT_EQ(S().atValue, 7);  // not reached: keeps its value
  EXPECT_EQ(S().atGiven, 1);
  ExpectOneErrorBox("(AT:", 209);
}

TEST_F(DeviceOptionsTest, TextTooLongForItsFieldIsRefusedAndTheFieldKept) {
  // atName holds 19 characters.
  EXPECT_EQ(ReadHeader("(AT:ABCDEFGHIJKLMNOPQRS,2)"), "");
  EXPECT_STREQ(S().atName, "ABCDEFGHIJKLMNOPQRS");
  fake::ClearBoxes();
  EXPECT_EQ(ReadHeader("(AT:ABCDEFGHIJKLMNOPQRST,3)"), "(AT:ABCDEFGHIJKLMNOPQRST,3)");
  EXPECT_STREQ(S().atName, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(S().atValue, 2);
  ExpectOneErrorBox("(AT:", 209);

  // The two 10-byte curve names, and a 128-byte title.
  fake::ClearBoxes();
  // A 10-character name does not fit its 10-byte field and a 128-character title does not fit its
  // field. Each refusal clears its field, sets its given flag and shows one box.
  ReadDescription("(IC:ABCDEFGHIJ,B,1){TI:" + std::string(128, 'T') + "}");
  EXPECT_STREQ(S().icName1, "");
  EXPECT_STREQ(S().tiText, "");
  EXPECT_EQ(S().icGiven, 1);
  EXPECT_EQ(S().tiGiven, 1);
  EXPECT_EQ(fake::Boxes().size(), 2u);
}

TEST_F(DeviceOptionsTest, OnlyTheFirstCopyOfAnOptionIsRead) {
  // The second TI stays in the text for whatever reads it next.
  EXPECT_EQ(ReadDescription("{TI:one}{TI:two}"), "{TI:two}");
  EXPECT_STREQ(S().tiText, "one");
}

TEST_F(DeviceOptionsTest, TextFieldEndsTheOptionOnlyInTheLastField) {
  // In a one-field option the '.' ends the field and the rest up to ')' is dropped. In IC's first
  // of three fields the same stop makes the option malformed.
  EXPECT_EQ(ReadDescription("(FF:A.B)Z"), "Z");
  EXPECT_STREQ(S().ffText, "A");
  EXPECT_TRUE(fake::Boxes().empty());

  EXPECT_EQ(ReadDescription("(IC:A.B,C,1)"), "(IC:A.B,C,1)");
  EXPECT_EQ(S().icGiven, 1);
  ExpectOneErrorBox("(IC:", 224);
}

TEST_F(DeviceOptionsTest, AlLeavesTrailingCharactersUnchecked) {
  // AL converts the number and drops the trailing 'x' without a box.
  EXPECT_EQ(ReadHeader("(AL:5x)"), "");
  EXPECT_EQ(S().alLimit, 5.0);
  EXPECT_EQ(S().alGiven, 1);
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(DeviceOptionsTest, AwIsGivenByAnyOptionWithItsTag) {
  for (const char* text : {"(AW:)X", "(AW:anything)X", "(AW::::)X"}) {
    SCOPED_TRACE(text);
    S().awGiven = 0;
    EXPECT_EQ(ReadDescription(text), "X");
    EXPECT_EQ(S().awGiven, 1);
  }
  S().awGiven = 0;
  // Only the full tag "(AW:" counts. "(AW)" and "(AWX)" stay in the text.
  EXPECT_EQ(ReadDescription("(AW)(AWX)"), "(AW)(AWX)");
  EXPECT_EQ(S().awGiven, 0);
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(DeviceOptionsTest, EmFollowsOpModeWhenAbsent) {
  const struct {
    int32_t opMode;
    int32_t emMode;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opMode);
    S().opMode = c.opMode;
    S().emMode = 7;
    ReadDescription("X");
    EXPECT_EQ(S().emMode, c.emMode);
  }
  S().opMode = 2;
  ReadDescription("(EM:0)");
  EXPECT_EQ(S().emMode, 0);
}

TEST_F(DeviceOptionsTest, BhZeroValueBecomesTwenty) {
  // A zero third field is replaced by 20.
  EXPECT_EQ(ReadDescription("(BH:AA,3,0)"), "");
  EXPECT_STREQ(S().bhName, "AA");
  EXPECT_EQ(S().bhMode, 3);
  EXPECT_EQ(S().bhValue, 20.0);
  EXPECT_TRUE(fake::Boxes().empty());  // the two-name form fails without a word
}

TEST_F(DeviceOptionsTest, BhAbsentResetsExceptAfterMode9) {
  ReadDescription("(BH:AA,3,0.5)");
  // Without BH the mode and value return to 5 and 2.0, unless the last mode was 9.
  ReadDescription("X");  // next job without BH
  EXPECT_EQ(S().bhMode, 5);
  EXPECT_EQ(S().bhValue, 2.0);

  // The two-name form stores both names and also copies the first into bhName.
  EXPECT_EQ(ReadDescription("(BH:G2|G3,9,1.5)X"), "X");
  EXPECT_STREQ(S().bhName1, "G2");
  EXPECT_STREQ(S().bhName2, "G3");
  EXPECT_STREQ(S().bhName, "G2");
  EXPECT_EQ(S().bhMode, 9);
  EXPECT_EQ(S().bhValue, 1.5);
  ReadDescription("X");
  EXPECT_EQ(S().bhMode, 9);
  EXPECT_EQ(S().bhValue, 1.5);
}

TEST_F(DeviceOptionsTest, BothBhFormsInOneText) {
  // The one-name form read second overwrites bhName, mode and value but leaves the two names from
  // the first form.
  EXPECT_EQ(ReadDescription("(BH:P|Q,9,1)(BH:N,4,0.25)"), "");
  EXPECT_STREQ(S().bhName1, "P");
  EXPECT_STREQ(S().bhName2, "Q");
  EXPECT_STREQ(S().bhName, "N");
  EXPECT_EQ(S().bhMode, 4);
  EXPECT_EQ(S().bhValue, 0.25);
}

// Option CF picks the curve fitter and the arc form; each job says it anew.
TEST_F(DeviceOptionsTest, CfPicksFitterAndArcFormPerJob) {
  struct Case {
    const char* description;
    const char* left;
    int32_t fitter, form;
  } cases[] = {
      {"(BH:AA,1,2)(CF:1,1)IN;", "IN;", 1, 1},
      {"(CF:1)IN;", "IN;", 1, 0},
      {"(CF:0,1)", "", 0, 1},
      {"IN;", "IN;", 0, 0},  // absent: what the previous job chose does not carry over
      {"(CF:x)IN;", "(CF:x)IN;", 0, 0},  // malformed: left in the text, defaults kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // Preset to 7 so that every case shows a reset: an absent or malformed CF and a missing second
    // field all give 0.
    S().cfFitter = 7;
    S().cfArcForm = 7;
    EXPECT_EQ(ReadDescription(c.description), c.left);
    EXPECT_EQ(S().cfFitter, c.fitter);
    EXPECT_EQ(S().cfArcForm, c.form);
  }
}

TEST_F(DeviceOptionsTest, OcClearsBs) {
  // OC clears BS's given flag but leaves its value at 4.
  EXPECT_EQ(ReadDescription("(BS:4)(OC:2)"), "");
  EXPECT_EQ(S().bsGiven, 0);
  EXPECT_EQ(S().ocGiven, 1);
  EXPECT_EQ(S().bsValue, 4);
  EXPECT_EQ(S().ocValue, 2);
}

TEST_F(DeviceOptionsTest, GbSetsBothRecordsAndLimitsOnlyTheBlockSize) {
  const struct {
    const char* text;
    int32_t blockSize, bufferSize, time;
  } cases[] = {
      {"(GB:10,100)", 50, 10, 100},
      {"(GB:300,0)", 300, 300, 0},
      {"(GB:2000,30)", 850, 2000, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadDescription(c.text), "");
    EXPECT_EQ(gRecords->handshake->blockSize, c.blockSize);
    EXPECT_EQ(gRecords->port->bufferSize, c.bufferSize);
    EXPECT_EQ(gRecords->handshake->replyTimeout, c.time);
    EXPECT_EQ(gRecords->port->retryWait, c.time);
  }
}

TEST_F(DeviceOptionsTest, PcScalesDistancesAndTurnsDegrees) {
  // The same 3.14159 as the reader, so the angles compare equal.
  constexpr double kDegree = 3.14159 / 180;
  const struct {
    const char* text;
    int32_t mode;
    double d1, d2, angle;
  } cases[] = {
      {"(PC:1,0.5,0,0)", 1, 50.0, 100.0, 50 * kDegree},
      {"(PC:2,1,3,90)", 2, 100.0, 300.0, 90 * kDegree},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadDescription(c.text), "");
    const PcRecord& pc = *gRecords->pc;
    EXPECT_EQ(pc.pcMode, c.mode);
    EXPECT_DOUBLE_EQ(pc.pcDistance1, c.d1);
    EXPECT_DOUBLE_EQ(pc.pcDistance2, c.d2);
    EXPECT_DOUBLE_EQ(pc.pcAngle, c.angle);
    EXPECT_EQ(pc.pcGiven, 1);
    EXPECT_EQ(pc.pcState, 1);  // the vector output's, not the option's
  }
}

TEST_F(DeviceOptionsTest, RgStoresAbsoluteValuesAndTruncatesTowardZero) {
  EXPECT_EQ(ReadDescription("(RG:-1,2,3,-4,5,-0.06)"), "");
  const RgRecord& rg = *gRecords->rg;
  // Reading RG also sets the device family to 9.
  EXPECT_EQ(gRecords->job->deviceFamily, 9);
  EXPECT_EQ(rg.rgA, 1.0);
  EXPECT_EQ(rg.rgB, 2.0);
  EXPECT_EQ(rg.rgC, 3.0);
  EXPECT_EQ(rg.rgD, 4.0);
  EXPECT_EQ(rg.rgE, 5.0);
  EXPECT_EQ(rg.rgF, 0.06);
  // 1 / 6.28318 * 1000 = 159.155...: -500 + 0.6 gives -340.24 -> -340.
  EXPECT_EQ(rg.rgUp, -340);
  EXPECT_EQ(rg.rgDown, 159 + 50);  // 159.155 + 50.6 = 209.75
  EXPECT_EQ(rg.rgOffset, 10);      // (4 - 3) * 10

  // Values far beyond an int are held at its ends.
  ReadDescription("(RG:1e300,0,0,0,0,0)");
  EXPECT_EQ(gRecords->rg->rgUp, INT32_MAX);
}

// ---- DPM ----

std::string DpmOptions(int from, int count) {
  std::string s;
  // Builds `count` options numbered from `from`, each with text "T" and its number, e.g.
  // "(DPM:1,T1)".
  for (int i = from; i < from + count; ++i) s += "(DPM:" + std::to_string(i) + ",T" + std::to_string(i) + ")";
  return s;
}

TEST_F(DeviceOptionsTest, DpmTableHoldsElevenEntriesForTheRun) {
  // Eleven entries are stored and the twelfth option stays in the text. dpmReady marks the table
  // filled for the run.
  EXPECT_EQ(ReadHeader(DpmOptions(1, 12) + "R"), "(DPM:12,T12)R");
  const DpmTable& t = *gRecords->dpm;
  EXPECT_EQ(t.dpmReady, 1);
  EXPECT_EQ(t.dpmCount, 11);
  for (int i = 0; i < kDpmEntries; ++i) {
    EXPECT_EQ(t.entries[i].dpmNumber, i + 1);
    EXPECT_EQ(std::string(t.entries[i].dpmText), "T" + std::to_string(i + 1));
  }
  // The next job: the table is full, the first option is removed unstored,
  // the others stay in the text.
  EXPECT_EQ(ReadHeader(DpmOptions(20, 2) + "R"), "(DPM:21,T21)R");
  // With the table full, the count restarts at 0. The old entries stay until overwritten.
  EXPECT_EQ(t.dpmCount, 0);
  EXPECT_EQ(t.entries[10].dpmNumber, 11);
}

TEST_F(DeviceOptionsTest, DpmFields) {
  const struct {
    const char* text;
    int result;
    const char* left;
    int32_t number;
    const char* entry;
  } cases[] = {
      {"a(DPM: -5,LABEL)b", 1, "ab", -5, "LABEL"},
      {"(DPM:abc,x)", 1, "", 0, "x"},
      {"(DPM:7)", 1, "", 7, ""},
      {"(DPM:1,2,3)", 1, "", 1, "2,3"},
      {"(DPM:1,ABCDEFGHIJKLMNOPQRSTUVWXYZ)", 1, "", 1, "ABCDEFGHIJKLMNOPQRS"},  // cut to 19
      {"DPM:1,2)", 0, "DPM:1,2)", -1, ""},
      {"ab(DPM:1,2", 0, "ab", -1, ""},  // unclosed: the rest goes with it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    *gRecords->dpm = DpmTable{};
    std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
    // A leading space before the number is accepted, a non-number gives 0 and a missing text gives
    // "". The text runs to ')', commas included, and is cut to 19 characters. Without "(" the
    // result is 0 and the text is untouched. An unclosed option removes everything from its tag to
    // the end.
    EXPECT_EQ(ParseDpmOption(text.data()), c.result);
    EXPECT_STREQ(text.data(), c.left);
    if (c.result == 1) {
      EXPECT_EQ(gRecords->dpm->entries[0].dpmNumber, c.number);
      EXPECT_STREQ(gRecords->dpm->entries[0].dpmText, c.entry);
    }
  }
}

TEST(FieldParserTest, DescriptorAndFields) {
  FieldParser p{};
  FieldParserSetSeparator(p, ';');
  FieldParserSetOpen(p, '[');
  FieldParserSetClose(p, ']');
  FieldParserSetCount(p, 3);
  // The tag is cut to 19 characters.
  FieldParserSetTag(p, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_STREQ(p.tag, "ABCDEFGHIJKLMNOPQRS");
  FieldParserSetTag(p, "Q:");
  char text[] = "x[Q:a;b;c]y";
  // Finds "[Q:", splits on ';' up to ']', and removes the whole bracket from the text.
  EXPECT_EQ(FieldParserRead(p, text), kFieldsRead);
  EXPECT_STREQ(text, "xy");
  EXPECT_STREQ(FieldParserField(p, 0), "a");
  EXPECT_STREQ(FieldParserField(p, 2), "c");
  // Indexes outside the field count return nullptr rather than failing.
  EXPECT_EQ(FieldParserField(p, 10), nullptr);
  EXPECT_EQ(FieldParserField(p, -1), nullptr);
  EXPECT_EQ(FieldParserRead(p, text), kFieldsAbsent);
  // The count is held at kFieldParserFields.
  FieldParserSetCount(p, 99);
  EXPECT_EQ(p.fieldCount, kFieldParserFields);
}

// ---- handshake selector ----

TEST_F(DeviceOptionsTest, HandshakeSelector) {
  const struct {
    int32_t family;
    const char* text;
    int32_t newFamily, statusMode, blockReplyFlag, longTimeout;
  } cases[] = {
      {6, "@SS1IN;", 7, 1, 0, 777},
      {6, "@SX2", 7, 0, 1, 777},
      {6, "@S", 7, 0, 1, 777},
      {6, "@HS5", 8, 1, 555, 15000},
      {6, "@HSx", 8, 1, 555, 0},
      {6, "@HS ", 8, 1, 555, 777},
      {6, "@H", 8, 0, 555, 777},
      {6, "@XS1", 6, 1, 555, 777},
      {6, "@", 6, 0, 555, 777},
      {5, "@SS1", 5, 444, 555, 777},
      {6, "S@", 6, 444, 555, 777},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    HandshakeRecord& hs = *gRecords->handshake;
    // Marker values that show which fields a case leaves alone.
    hs.statusMode = 444;
    hs.blockReplyFlag = 555;
    hs.longTimeout = 777;
    gRecords->job->deviceFamily = DeviceFamilyFromNumber(c.family);
    // Set to 1 each time, so a selection is seen as the flag being cleared to 0.
    gRecords->job->header->set(hdr::family6, int16_t{1});
    EXPECT_EQ(ReadHandshakeSelector(c.text), c.newFamily);
    EXPECT_EQ(gRecords->job->deviceFamily, c.newFamily);
    EXPECT_EQ(hs.statusMode, c.statusMode);
    EXPECT_EQ(hs.blockReplyFlag, c.blockReplyFlag);
    EXPECT_EQ(hs.longTimeout, c.longTimeout);
    const bool selected = c.family == 6 && c.text[0] == '@';
    EXPECT_EQ(gRecords->job->header->family6(), selected ? 0 : 1);
  }
}

}  // namespace
