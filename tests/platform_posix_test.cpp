// The real host backend's pieces that need no waiting: the Windows directory
// and host options, profile files, message box lines and answers, tray status
// lines, the save dialog without a terminal, and the single-instance lock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/api/host.h"
#include "platform/api/profile.h"
#include "platform/api/resources.h"
#include "platform/api/status.h"
#include "platform/api/ui.h"
#include "platform/posix/host_options.h"

namespace {

// mkdtemp fills in the XXXXXX of the buffer in place, so the returned string is the created
// directory. On failure the result is empty, which the fixture's SetUp asserts against.
std::string MakeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "bladerun-posix-XXXXXX").string();
  return ::mkdtemp(tmpl.data()) ? tmpl : std::string{};
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Binary mode writes "\r\n" unchanged, and trunc replaces any earlier content, so each profile
// test starts from exactly the text it gives.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Redirects stderr (and stdin from /dev/null, so nothing ever prompts) for
// the lifetime of the object, and hands back what was written.
class CapturedStderr {
 public:
  // stderr is flushed before the swap so that text buffered earlier goes to the real stream and
  // not into the capture. The file name holds only the process id, so two captures alive at once
  // in one process would share the same file.
  CapturedStderr() {
    path_ = std::filesystem::temp_directory_path() / ("bladerun-stderr-" + std::to_string(::getpid()));
    std::fflush(stderr);
    savedErr_ = ::dup(STDERR_FILENO);
    savedIn_ = ::dup(STDIN_FILENO);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::close(null);
  }
  // Restore runs first so the descriptors are back before the file is removed, even if Text was
  // never called.
  ~CapturedStderr() {
    Restore();
    std::error_code ec;
    std::filesystem::remove(path_, ec);  // tests leave nothing in the temp directory
  }
  // Restoring before reading means every write made during the capture is in the file, and later
  // test output goes to the real stderr. A second call only reads the file again.
  std::string Text() {
    Restore();
    return ReadText(path_);
  }

 private:
  // The -1 check lets both Text and the destructor call this, with the dups and closes done only
  // once.
  void Restore() {
    if (savedErr_ < 0) return;
    ::dup2(savedErr_, STDERR_FILENO);
    ::dup2(savedIn_, STDIN_FILENO);
    ::close(savedErr_);
    ::close(savedIn_);
    savedErr_ = savedIn_ = -1;
  }
  std::string path_;
  // Both descriptors are -1 once restored, which is the state Restore tests for.
  int savedErr_ = -1, savedIn_ = -1;
};

// Each test gets its own fresh Windows directory and batch mode. TearDown puts the default options
// back so the next test does not inherit this directory or any option a test changed.
class PosixHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    // A failed mkdtemp stops the test here rather than letting it write into an empty path.
    ASSERT_FALSE(dir_.empty());
    HostOptions o;
    o.windir = dir_;
    o.batch = true;
    SetHostOptions(o);
  }
  void TearDown() override {
    // Options are reset before the directory goes, so nothing is left pointing at a removed path.
    SetHostOptions(HostOptions{});
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

// ---- Windows directory and options ----

TEST_F(PosixHostTest, WindowsDirectoryComesFromOptionThenEnvironmentThenHome) {
  // The option set in SetUp is returned as given.
  EXPECT_EQ(WindowsDirectory(), dir_);

  HostOptions o;
  // Trailing slashes, even doubled ones, are stripped, so "/given//" becomes "/given".
  o.windir = dir_ + "/given//";
  SetHostOptions(o);
  EXPECT_EQ(WindowsDirectory(), dir_ + "/given");  // no trailing '/'

  // With no option set, the BLADERUN_WINDIR variable is used next, also without its trailing '/'.
  SetHostOptions(HostOptions{});
  ::setenv("BLADERUN_WINDIR", (dir_ + "/env/").c_str(), 1);
  EXPECT_EQ(WindowsDirectory(), dir_ + "/env");
  ::unsetenv("BLADERUN_WINDIR");

  // The default is made on demand under the user's home.
  const char* oldHome = std::getenv("HOME");
  // The values are copied into strings because the pointer from getenv may not survive the setenv
  // calls below.
  std::string savedHome = oldHome ? oldHome : "";
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  std::string savedXdg = oldXdg ? oldXdg : "";
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", dir_.c_str(), 1);
  // With XDG_DATA_HOME unset, the default is $HOME/.local/share/bladerun, and the directory is
  // created by the call itself.
  EXPECT_EQ(WindowsDirectory(), dir_ + "/.local/share/bladerun");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/.local/share/bladerun"));
  ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
  // XDG_DATA_HOME, once set, wins over HOME and gets "/bladerun" appended.
  EXPECT_EQ(WindowsDirectory(), dir_ + "/data/bladerun");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/data/bladerun"));
  // The environment goes back to how it was, including unset variables, so later tests are not
  // affected.
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1); else ::unsetenv("HOME");
  if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

// Relative paths in the options are resolved against the current directory. The leading "./" is
// dropped, so "./some/dir" becomes cwd + "/some/dir", and a bare "out.plt" becomes cwd +
// "/out.plt".
TEST_F(PosixHostTest, RelativeOptionsAreTakenFromTheCurrentDirectory) {
  std::string cwd = std::filesystem::current_path().string();
  HostOptions o;
  o.windir = "./some/dir";
  o.outputFile = "out.plt";
  SetHostOptions(o);
  EXPECT_EQ(WindowsDirectory(), cwd + "/some/dir");
  EXPECT_EQ(CurrentHostOptions().outputFile, cwd + "/out.plt");
}

TEST_F(PosixHostTest, ProgramPathIsThisProgram) {
  std::string path = ProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  // The result must be absolute and name the same file as the running executable.
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

// ---- profile files ----

TEST_F(PosixHostTest, ProfileReadsIgnoreCaseAndFallBackToDefaults) {
  // The file mixes a ';' comment line, CRLF endings, spaces around '=', a trailing space after a
  // value, keys ending in ':' and a quoted value.
  WriteText(dir_ + "/cutter.ini",
            "; settings\r\n[FilePlot]\r\nPath = /home/u/plots/ \r\n\r\n[CUTTING]\r\n"
            "LastProcessNumber=42\r\nCOM1:=7\r\nquoted=\"a b\"\r\n");
  // Section and key match without regard to case, and the spaces around the value are trimmed
  // away.
  EXPECT_EQ(ProfileGetString("cutter.ini", "FILEPLOT", "PATH", ""), "/home/u/plots/");
  // A buffer size of 6 leaves room for 5 characters and the terminator, so "/home/u/plots/" comes
  // back as "/home".
  EXPECT_EQ(ProfileGetString("cutter.ini", "fileplot", "path", "", 6), "/home");  // cut to the buffer
  EXPECT_EQ(ProfileGetInt("cutter.ini", "cutting", "LASTPROCESSNUMBER", 0), 42);
  // The surrounding double quotes are removed from the value.
  EXPECT_EQ(ProfileGetString("cutter.ini", "cutting", "quoted", ""), "a b");
  // A key is looked up only in its own section, so PATH from [FilePlot] is not found under
  // CUTTING.
  EXPECT_EQ(ProfileGetString("cutter.ini", "CUTTING", "PATH", "none"), "none");  // other section
  EXPECT_EQ(ProfileGetInt("cutter.ini", "CUTTING", "absent", -3), -3);
  EXPECT_EQ(ProfileGetString("absent.ini", "x", "y", "dflt"), "dflt");
  // A full path names a file outside the Windows directory.
  WriteText(dir_ + "/sub.ini", "[s]\nk=v\n");
  // An absolute name is used as it is instead of being placed under the Windows directory.
  EXPECT_EQ(ProfileGetString(dir_ + "/sub.ini", "S", "K", ""), "v");
}

TEST_F(PosixHostTest, ProfileWritesKeepTheRestAndDeleteKeys) {
  const std::string original =
      "; keep me\r\n[ports]\r\nCOM1:=9600,n,8,1\r\n\r\n[CUTTING]\r\nLASTPROCESSNUMBER=3\r\n"
      "COM2:=x\r\n[Other]\r\nA=1\r\n";
  WriteText(dir_ + "/cutter.ini", original);

  // Section and key names that differ only in case update the existing line rather than adding a
  // second one.
  ASSERT_TRUE(ProfileWriteString("cutter.ini", "cutting", "lastprocessnumber", "4"));
  EXPECT_EQ(ProfileGetInt("cutter.ini", "CUTTING", "LASTPROCESSNUMBER", 0), 4);
  // A null value deletes the key; the deleted key is later shown to be gone from the file text.
  ASSERT_TRUE(ProfileWriteString("cutter.ini", "CUTTING", "COM2:", nullptr));  // delete
  EXPECT_EQ(ProfileGetString("cutter.ini", "CUTTING", "COM2:", "gone"), "gone");
  ASSERT_TRUE(ProfileWriteString("cutter.ini", "CUTTING", "NEW", "n"));
  // A section that does not exist yet is added to the file.
  ASSERT_TRUE(ProfileWriteString("cutter.ini", "FILEPLOT", "PATH", "/p/"));
  // Deleting a key that is not there still reports success.
  ASSERT_TRUE(ProfileWriteString("cutter.ini", "Other", "missing", nullptr));  // nothing to delete

  std::string text = ReadText(dir_ + "/cutter.ini");
  EXPECT_NE(text.find("; keep me"), std::string::npos) << text;
  EXPECT_EQ(ProfileGetString("cutter.ini", "ports", "COM1:", ""), "9600,n,8,1");
  EXPECT_EQ(ProfileGetString("cutter.ini", "OTHER", "a", ""), "1");
  EXPECT_EQ(ProfileGetString("cutter.ini", "CUTTING", "NEW", ""), "n");
  EXPECT_EQ(ProfileGetString("cutter.ini", "FILEPLOT", "PATH", ""), "/p/");
  // The new key lands in its own section, not in the next one.
  EXPECT_LT(text.find("NEW=n"), text.find("[Other]")) << text;
  EXPECT_EQ(text.find("COM2:"), std::string::npos) << text;
  // A write to a file that does not exist yet creates it.
  ASSERT_TRUE(ProfileWriteString("fresh.ini", "S", "K", "V"));
  EXPECT_EQ(ProfileGetString("fresh.ini", "s", "k", ""), "V");
}

// ---- message boxes without a terminal ----

TEST_F(PosixHostTest, MessageBoxesWriteOneLineAndTakeTheCommandLineAnswer) {
  // yes becomes answerYes in the options, answer is the expected return value, and line is the
  // exact text expected on stderr.
  struct Case {
    bool yes;
    unsigned style;
    const char* text;
    const char* caption;
    int answer;
    const char* line;
  };
  // An empty caption prints only the text; otherwise the line is "caption: text". Each run of
  // newlines becomes one space and trailing newlines are dropped, so "!\n Program" keeps two
  // spaces. Text that is not valid UTF-8 is converted to UTF-8, while valid UTF-8 passes through
  // unchanged. OK boxes answer OK whatever the yes flag; Yes/No and OK/Cancel boxes answer Yes or
  // OK only with yes.
  const Case cases[] = {
      {true, kMbOk | kMbIconExclamation, "Unable to open datafile", "", kIdOk,
       "Unable to open datafile\n"},
      {false, kMbOk, "BLADERUN.DLX", "RESOURCE ERROR", kIdOk, "RESOURCE ERROR: BLADERUN.DLX\n"},
      {true, kMbYesNo | kMbIconQuestion, "Go on?", "Next plot", kIdYes, "Next plot: Go on?\n"},
      {false, kMbYesNo | kMbIconQuestion | kMbSystemModal, "Go on?", "Next plot", kIdNo,
       "Next plot: Go on?\n"},
      {true, kMbOkCancel, "t", "c", kIdOk, "c: t\n"},
      {false, kMbOkCancel, "t", "c", kIdCancel, "c: t\n"},
      {true, kMbOk, "Unable to Initialize !\n Program terminated.", "Error", kIdOk,
       "Error: Unable to Initialize !  Program terminated.\n"},
      {true, kMbOk, "status\n\nline\n", "cap", kIdOk, "cap: status line\n"},
      {true, kMbOk, "Gr\xFC\xDF""e \x80", "W", kIdOk, "W: Gr\xC3\xBC\xC3\x9F""e \xE2\x82\xAC\n"},
      {true, kMbOk, "/tmp/\xC3\xA4", "utf8", kIdOk, "utf8: /tmp/\xC3\xA4\n"},
  };
  for (const Case& c : cases) {
    // Each failure is labelled with the case's expected line.
    SCOPED_TRACE(c.line);
    HostOptions o = CurrentHostOptions();
    o.answerYes = c.yes;
    o.batch = false;  // stdin is not a terminal here: no prompt either way
    SetHostOptions(o);
    // A fresh capture per case means each case's output is checked on its own.
    CapturedStderr err;
    EXPECT_EQ(ShowMessageBox(nullptr, c.text, c.caption, c.style), c.answer);
    EXPECT_EQ(err.Text(), c.line);
  }
}

// The icons are loaded by resource number, and the tray lines name that number.
TEST_F(PosixHostTest, BatchTrayLinesFollowTheIconKindAndProgressTheTenths) {
  ModuleHandle lib = LoadResourceLibrary("BLADERUN.DLX");  // beside the test program
  ASSERT_NE(lib, nullptr);
  IconHandle icons[4] = {LoadResourceIcon(lib, 400), LoadResourceIcon(lib, 401),
                         LoadResourceIcon(lib, 402), LoadResourceIcon(lib, 500)};
  CapturedStderr err;
  // Adding the icon writes a line, and so does changing it from 400 to 401.
  NotifyTrayIcon(kTrayAdd, nullptr, 1, 2025, icons[0], "Job A on COM1:");
  NotifyTrayIcon(kTrayModify, nullptr, 1, 2025, icons[1], "Job A on COM1:");
  ShowTrayStatus("Job A: 1", 0);
  // Icon 402 with the same text writes nothing, while the later change to icon 500 with new text
  // does.
  NotifyTrayIcon(kTrayModify, nullptr, 1, 2025, icons[2], "Job A on COM1:");  // next frame: no line
  ShowTrayStatus("Job A: 2", 0);   // same tenth: no line
  // A jump from tenth 0 to tenth 3 writes a line, and the step back to 2 writes nothing.
  ShowTrayStatus("Job A: 3", 3);
  ShowTrayStatus("Job A: 4", 2);   // never backwards
  NotifyTrayIcon(kTrayModify, nullptr, 1, 2025, icons[3], "Cutter: Continue ?");
  // A null text with tenth 10 writes no line.
  ShowTrayStatus(nullptr, 10);
  ShowTrayStatus("Job B: 1", 0);   // a new job starts its tenths again
  // Removal writes "tray: removed" whatever icon and text are passed.
  NotifyTrayIcon(kTrayDelete, nullptr, 1, 2025, icons[1], "Cutter");
  EXPECT_EQ(err.Text(), "tray: icon 400, \"Job A on COM1:\"\n"
                        "tray: icon 401, \"Job A on COM1:\"\n"
                        "progress: Job A: 1\n"
                        "progress: Job A: 3\n"
                        "tray: icon 500, \"Cutter: Continue ?\"\n"
                        "progress: Job B: 1\n"
                        "tray: removed\n");
  for (IconHandle icon : icons) DestroyIcon(icon);
  FreeResourceLibrary(lib);
}

TEST_F(PosixHostTest, TrayWritesOneLinePerChange) {
  ModuleHandle lib = LoadResourceLibrary("BLADERUN.DLX");  // beside the test program
  ASSERT_NE(lib, nullptr);
  IconHandle idle = LoadResourceIcon(lib, 400), busy = LoadResourceIcon(lib, 401);
  CapturedStderr err;
  NotifyTrayIcon(kTrayAdd, nullptr, 1, 2025, idle, "Job A on COM1:");
  // Repeating the same icon and text writes nothing.
  NotifyTrayIcon(kTrayModify, nullptr, 1, 2025, idle, "Job A on COM1:");  // no change
  NotifyTrayIcon(kTrayModify, nullptr, 1, 2025, busy, "Job A on COM1:");
  // An 80-character text is cut to its first 63 characters in the line.
  NotifyTrayIcon(kTrayModify, nullptr, 1, 2025, busy, std::string(80, 'n').c_str());
  // A null icon is printed as "none".
  NotifyTrayIcon(kTrayModify, nullptr, 1, 2025, nullptr, "Cutter: Continue ?");
  NotifyTrayIcon(kTrayDelete, nullptr, 1, 2025, busy, "Cutter");
  // A second delete after the icon is gone writes nothing.
  NotifyTrayIcon(kTrayDelete, nullptr, 1, 2025, busy, "Cutter");  // already gone
  EXPECT_EQ(err.Text(), "tray: icon 400, \"Job A on COM1:\"\n"
                        "tray: icon 401, \"Job A on COM1:\"\n"
                        "tray: icon 401, \"" + std::string(63, 'n') + "\"\n"
                        "tray: icon none, \"Cutter: Continue ?\"\n"
                        "tray: removed\n");
  DestroyIcon(idle);
  DestroyIcon(busy);
  FreeResourceLibrary(lib);
}

TEST_F(PosixHostTest, SaveDialogTakesTheOutputOptionOrIsCancelledInBatch) {
  // The title, "Save as", is the prefix of every line this dialog writes.
  SaveDialogRequest request{nullptr, "Plot files|*.plt|", dir_ + "/", "output.plt", "Save as", true};
  std::string chosen = "untouched";
  {
    CapturedStderr err;
    // In batch mode with no output option, the dialog cancels and leaves the chosen path
    // untouched.
    EXPECT_FALSE(RunSaveDialog(request, &chosen));
    EXPECT_EQ(err.Text(), "Save as: no output file given (--output); cancelled\n");
  }
  EXPECT_EQ(chosen, "untouched");

  HostOptions o = CurrentHostOptions();
  o.outputFile = dir_ + "/job.plt";
  SetHostOptions(o);
  WriteText(dir_ + "/job.plt", "old");  // an existing file is replaced only with --yes itself
  {
    CapturedStderr err;
    // The output file already exists and yesGiven is not set, so the dialog cancels and names the
    // file.
    EXPECT_FALSE(RunSaveDialog(request, &chosen));
    EXPECT_EQ(err.Text(), "Save as: " + dir_ + "/job.plt exists (--yes replaces it); cancelled\n");
  }
  o.yesGiven = true;
  SetHostOptions(o);
  CapturedStderr err;
  // With yesGiven set, the existing file is accepted, the chosen path is filled in, and the path
  // is printed.
  EXPECT_TRUE(RunSaveDialog(request, &chosen));
  EXPECT_EQ(chosen, dir_ + "/job.plt");
  EXPECT_EQ(err.Text(), "Save as: " + dir_ + "/job.plt\n");
}

// ---- single instance ----

TEST_F(PosixHostTest, OneInstancePerWindowsDirectory) {
  // The lock file is the Windows directory plus the name plus ".lck"; the class name plays no part
  // in the path.
  std::string lockPath = InstanceLockPath(dir_, "KACutter");
  EXPECT_EQ(lockPath, dir_ + "/KACutter.lck");
  // Another holder of the lock (a running instance) turns this one away.
  int other = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(other, 0);
  // flock locks belong to an open file description, so this lock, taken in the same process, still
  // conflicts with the claim below.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(ClaimSingleInstance("CUTTERClass", "KACutter"));
  ::close(other);

  // The claim succeeds only after the lock is released by the close above.
  EXPECT_TRUE(ClaimSingleInstance("CUTTERClass", "KACutter"));
  // Claiming again from the process that holds the lock returns true.
  EXPECT_TRUE(ClaimSingleInstance("CUTTERClass", "KACutter"));  // already ours
  // Now it is held: nobody else gets it, and it names its holder.
  int probe = ::open(lockPath.c_str(), O_RDWR);
  ASSERT_GE(probe, 0);
  // EWOULDBLOCK on a fresh descriptor shows the claim keeps its own descriptor open, holding the
  // lock.
  EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(probe);
  // The lock file holds the holder's process id followed by a newline.
  EXPECT_EQ(ReadText(lockPath), std::to_string(::getpid()) + "\n");
}

}  // namespace
