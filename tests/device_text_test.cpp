// The job's description text: header text, include files, continuation jobs.
#include <cstdio>
#include <cstring>
#include <string>

#include "device/device.h"
#include "support/core_fixture.h"

namespace {

class DeviceTextTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    gRecords->job->header = new HeaderBlock{};
    HeaderBlock& h = *gRecords->job->header;
    std::strcpy(h.text(hdr::penDown), "PD");
    std::strcpy(h.text(hdr::terminator), ";\n");
  }

  // Clears the whole description field before copying, so a shorter header after a longer one in
  // the same test leaves no tail of the earlier text, and the copied text is ended by those zero
  // bytes.
  void SetHeaderText(const std::string& text) {
    char* d = gRecords->job->header->description();
    std::memset(d, 0, hdr::description.size);
    std::memcpy(d, text.data(), text.size());
  }

  // Writes a file into the (temporary) Windows directory, found by the include search.
  void WriteWindowsFile(const std::string& name, const std::string& content) {
    std::string path = fake::WindowsDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // An ASSERT in this void helper returns only from the helper, so the test itself goes on and
    // reports whatever follows.
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }

  std::string DeviceText() {
    const char* t = gRecords->job->deviceText;
    return t ? t : "<none>";
  }
  int32_t DeviceTextSize() { return gRecords->job->deviceTextSize; }
};

// "(PP:2)IN;" is 9 characters and the loaded size adds 10 to it; with atValue 1 a further 2 for
// "PD" and 2 for ";\n" give 9 + 10 + 2 + 2 = 23.
TEST_F(DeviceTextTest, HeaderTextIsCopiedWithRoom) {
  SetHeaderText("(PP:2)IN;");
  ASSERT_EQ(LoadDeviceText(), 1);
  EXPECT_EQ(DeviceText(), "(PP:2)IN;");
  EXPECT_EQ(DeviceTextSize(), 9 + 10);

  gRecords->job->settings.atValue = 1;  // room for the pen-down command and terminator
  ASSERT_EQ(LoadDeviceText(), 1);
  EXPECT_EQ(DeviceTextSize(), 9 + 10 + 2 + 2);

  // Freeing must clear both the pointer and the size, which the two checks below hold it to.
  FreeDeviceText();
  EXPECT_EQ(gRecords->job->deviceText, nullptr);
  EXPECT_EQ(DeviceTextSize(), 0);
}

// The file's "(PP:2)INIT" (10 bytes) takes the place of the "(FI:...)" option and the rest
// "(EM:1)TAIL" (10 bytes) follows, and here the size is 10 + 10 + 1.
TEST_F(DeviceTextTest, IncludeFileIsFollowedByTheRestOfTheHeader) {
  WriteWindowsFile("bladerun-device-a.txt", "(PP:2)INIT");
  SetHeaderText("(FI:bladerun-device-a.txt)(EM:1)TAIL");
  ASSERT_EQ(LoadDeviceText(), 1);
  EXPECT_EQ(DeviceText(), "(PP:2)INIT(EM:1)TAIL");
  EXPECT_EQ(DeviceTextSize(), 10 + 10 + 1);

  // The whole job: the options of both parts are read.
  ReadDeviceOptions(gRecords->job->deviceText);
  // Reading the options strips every bracketed option from the joined text, leaving only the plain
  // words of both parts.
  EXPECT_EQ(DeviceText(), "INITTAIL");
  EXPECT_EQ(gRecords->job->settings.ppFactor, 2.0);
  EXPECT_EQ(gRecords->job->settings.emMode, 1);
}

TEST_F(DeviceTextTest, IncludeWithAtValueOneHasRoomForThePenCommands) {
  WriteWindowsFile("bladerun-device-b.txt", "ABC");
  SetHeaderText("(FI:bladerun-device-b.txt)");
  gRecords->job->settings.atValue = 1;
  ASSERT_EQ(LoadDeviceText(), 1);
  EXPECT_EQ(DeviceText(), "ABC");
  // Three bytes of file, no rest of the header, then 1, plus 2 and 2 for the pen-down command and
  // terminator: 8 in all.
  EXPECT_EQ(DeviceTextSize(), 3 + 0 + 1 + 2 + 2);
}

TEST_F(DeviceTextTest, IncludeContentIsTakenAsItIs) {
  // The content holds a NUL, so only "(FI:other.txt)X" counts, and the include option inside it is
  // kept as plain text.
  static const char kContent[] = "(FI:other.txt)X\0hidden";
  WriteWindowsFile("bladerun-device-c.txt", std::string(kContent, sizeof kContent - 1));
  SetHeaderText("(FI:bladerun-device-c.txt)R");
  ASSERT_EQ(LoadDeviceText(), 1);
  EXPECT_EQ(DeviceText(), "(FI:other.txt)XR");  // no nested include; the text ends at a NUL
}

TEST_F(DeviceTextTest, IncludeAfterOtherTextKeepsThatText) {
  WriteWindowsFile("bladerun-device-d.txt", "F");
  SetHeaderText("AB(FI:bladerun-device-d.txt)CD");
  ASSERT_EQ(LoadDeviceText(), 1);
  // Text before the include option goes after the file's content: "F" first, then "AB" and "CD".
  EXPECT_EQ(DeviceText(), "FABCD");
}

TEST_F(DeviceTextTest, EmptyIncludeLeavesTheRestAsTheDescription) {
  WriteWindowsFile("bladerun-device-empty.txt", "");
  const struct {
    const char* header;
    const char* text;
  } cases[] = {
      {"(FI:bladerun-device-empty.txt)(PP:3)REST", "(PP:3)REST"},
      {"(FI:bladerun-device-empty.txt)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    SetHeaderText(c.header);
    ASSERT_EQ(LoadDeviceText(), 1);
    EXPECT_EQ(DeviceText(), c.text);
  }
  // An empty include file is no error, so no message box is recorded for either case.
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(DeviceTextTest, IncludeThatCannotBeReadEndsTheJob) {
  // Each of these fails the load: a file that does not exist, an empty name, a 128-character name
  // and a directory.
  const std::string cases[] = {
      "(FI:bladerun-device-missing.txt)X",
      "(FI:)X",
      "(FI:" + std::string(128, 'n') + ")",  // a name over 127 characters is not cut
      "(FI:" + fake::WindowsDir() + ")",     // a directory
  };
  for (const std::string& header : cases) {
    SCOPED_TRACE(header);
    SetHeaderText("(PP:1)");
    ASSERT_EQ(LoadDeviceText(), 1);  // a previous text, to see it released
    SetHeaderText(header);
    EXPECT_EQ(LoadDeviceText(), 0);
    EXPECT_EQ(gRecords->job->deviceText, nullptr);
  }
  // A file that is not found is told (once the job ended without a word).
  ASSERT_FALSE(fake::Boxes().empty());
  EXPECT_NE(fake::Boxes()[0].text.find("reads its options from bladerun-device-missing.txt, which is not "
                                       "beside the program"),
            std::string::npos)
      << fake::Boxes()[0].text;
}

TEST_F(DeviceTextTest, ContinuationJobIgnoresTheInclude) {
  SetHeaderText("(FI:bladerun-device-missing.txt)X");
  // A continuation job keeps its header as it is, so the include option is neither followed nor
  // removed and the missing file causes no failure.
  gRecords->job->continuationJob = 1;
  ASSERT_EQ(LoadDeviceText(), 1);
  EXPECT_EQ(DeviceText(), "(FI:bladerun-device-missing.txt)X");
}

}  // namespace
