// The Windows webgate's command lines: the registered command's words, the
// address in place of %1 as one argument, and a joined line that a program's
// runtime splits back into exactly those arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webgate/webgate_win32.h"

namespace {

using Words = std::vector<std::string>;

TEST(WebgateWindowsTest, RegisteredCommandTakesTheAddressAsOneArgument) {
  struct Case {
    const char* command;
    const char* address;
    Words expected;
  } cases[] = {
      {"\"C:\\Program Files\\Web\\web.exe\" -osint -url \"%1\"", "http://a.example/x y",
       {"C:\\Program Files\\Web\\web.exe", "-osint", "-url", "http://a.example/x y"}},
      {"C:\\web.exe %1", "http://a.example/?q=\"x\"&r=1", {"C:\\web.exe", "http://a.example/?q=\"x\"&r=1"}},
      {"C:\\web.exe", "http://a.example/", {"C:\\web.exe", "http://a.example/"}},
      {"C:\\web.exe --url=%1 %1", "http://b/", {"C:\\web.exe", "--url=http://b/", ""}},
  };
  for (const Case& c : cases) {
    Words argv;
    ASSERT_EQ(BuildRegisteredCommand(c.command, c.address, argv), 1) << c.command;
    EXPECT_EQ(argv, c.expected) << c.command;
  }
}

TEST(WebgateWindowsTest, UnusableCommandsStartNothing) {
  Words argv;
  EXPECT_EQ(BuildRegisteredCommand("", "http://a/", argv), 0);
  EXPECT_EQ(BuildRegisteredCommand("   ", "http://a/", argv), 0);
  // The address never becomes the program.
  EXPECT_EQ(BuildRegisteredCommand("%1 -x", "C:\\evil.exe", argv), 0);
}

TEST(WebgateWindowsTest, JoinedLineSplitsBackIntoTheSameArguments) {
  const Words cases[] = {
      {"C:\\web.exe", "http://a.example/plain"},
      {"C:\\Program Files\\web.exe", "a b", "tab\there"},
      {"x.exe", "quote\"inside", "ends with backslash\\", "\\\\server\\share\\", ""},
      {"x.exe", "\\\"", "a\\\\\"b", "-E"},
  };
  for (const Words& argv : cases) {
    Words back;
    ASSERT_EQ(SplitCommandLine(JoinCommandLine(argv), back), 1);
    EXPECT_EQ(back, argv) << JoinCommandLine(argv);
  }
}

}  // namespace
