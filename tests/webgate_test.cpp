// webgate: the core's pieces on their own, then the real program with a
// temporary desktop configuration whose http handler is a small script that
// records its arguments.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "webgate/webgate.h"

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A directory under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/webgate-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string Join(const Strings& words) {
  std::string s;
  for (const std::string& w : words) s += "[" + w + "]";
  return s;
}

// ---------------------------------------------------------------------------
// The command line.

TEST(WebgateAddress, SwitchAndWords) {
  const std::string longAddress = "http://example.com/" + std::string(2000, 'a');
  struct Case {
    Strings args;  // after the program name
    int result;
    std::string address;
  };
  const Case cases[] = {
      {{"-E", "http://example.com/"}, 1, "http://example.com/"},
      {{"-E", "a", "b", "c"}, 1, "a b c"},
      {{"-E", "a b", "c"}, 1, "a b c"},
      {{"-E", longAddress}, 1, longAddress},  // never cut at 511
      {{}, 0, ""},
      {{"-E"}, 0, ""},
      {{"-e", "http://example.com/"}, 0, ""},
      {{"-Ex", "http://example.com/"}, 0, ""},
      {{"E", "http://example.com/"}, 0, ""},
      {{"-E ", "http://example.com/"}, 0, ""},
      {{"http://example.com/", "-E"}, 0, ""},
      // would reach the browser as an option of its own
      {{"-E", "--new-window"}, 0, ""},
      {{"-E", "-x", "http://example.com/"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"webgate"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    std::string address = "stale";
    EXPECT_EQ(BuildAddress(static_cast<int>(argv.size()), argv.data(), address), c.result)
        << Join(c.args);
    EXPECT_EQ(address, c.address) << Join(c.args);
  }
}

// ---------------------------------------------------------------------------
// Exec lines.

TEST(WebgateExecLine, QuotingRules) {
  struct Case {
    std::string exec;
    int result;
    Strings words;
  };
  const Case cases[] = {
      {"prog", 1, {"prog"}},
      {"  prog   a  b ", 1, {"prog", "a", "b"}},
      {"\"/opt/my app/run\" --x", 1, {"/opt/my app/run", "--x"}},
      {R"(prog "a \"b\" \`c\` \$d \\e")", 1, {"prog", R"(a "b" `c` $d \e)"}},
      {R"(prog "a\qb")", 1, {"prog", R"(a\qb)"}},  // not an escape: kept
      {"prog --opt=\"a b\"", 1, {"prog", "--opt=a b"}},
      {"prog \"\" x", 1, {"prog", "", "x"}},
      {"prog ;|&$(x)", 1, {"prog", ";|&$(x)"}},  // no shell: just characters
      {"prog \"open", 0, {}},
      {R"(prog "ends in \")", 0, {}},
      {"", 0, {}},
      {"   ", 0, {}},
  };
  for (const Case& c : cases) {
    Strings words{"stale"};
    EXPECT_EQ(ParseExecLine(c.exec, words), c.result) << c.exec;
    EXPECT_EQ(words, c.words) << c.exec;
  }
}

TEST(WebgateExecLine, FieldCodes) {
  // The address carries '%' sequences and shell characters of its own:
  // they must come out exactly as they went in.
  const std::string addr = "http://h/a%u%%b?q=$(x);`y`";
  DesktopEntry entry;
  entry.path = "/apps/web.desktop";
  entry.name = "Web";
  entry.icon = "web-icon";
  struct Case {
    std::string exec;
    int result;
    Strings argv;
  };
  const Case cases[] = {
      {"prog %u", 1, {"prog", addr}},
      {"prog %U", 1, {"prog", addr}},
      {"prog --new %f", 1, {"prog", "--new", addr}},
      {"prog %F --last", 1, {"prog", addr, "--last"}},
      {"prog", 1, {"prog", addr}},  // no code: appended
      {"prog --url=%u", 1, {"prog", "--url=" + addr}},
      {"prog %i %c %k %u", 1, {"prog", "--icon", "web-icon", "Web", "/apps/web.desktop", addr}},
      {"prog 100%% %d %D %n %N %v %m %Z %u", 1, {"prog", "100%", addr}},
      {"prog --dir=%d %u", 1, {"prog", "--dir=", addr}},
      {"prog %u %U", 1, {"prog", addr}},  // the address once
      {"prog \"\" %u", 1, {"prog", "", addr}},
      {"\"/opt/my app/run\" %u", 1, {"/opt/my app/run", addr}},
      {"pro%%g %u", 1, {"pro%g", addr}},
      {"%u prog", 0, {}},  // the address would be the program
      {"%c %u", 0, {}},
      {"prog \"%u", 0, {}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    entry.exec = c.exec;
    Strings argv{"stale"};
    EXPECT_EQ(BuildHandlerCommand(entry, addr, argv), c.result) << c.exec;
    EXPECT_EQ(argv, c.argv) << c.exec;
  }

  entry.icon.clear();  // %i without an icon gives nothing
  entry.exec = "prog %i %u";
  Strings argv;
  EXPECT_EQ(BuildHandlerCommand(entry, addr, argv), 1);
  EXPECT_EQ(argv, (Strings{"prog", addr}));
}

// ---------------------------------------------------------------------------
// Base directories and the order of the mimeapps.list files.

TEST(WebgateXdgDirs, FromEnvironment) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    Strings configDirs, dataDirs, desktops;
  };
  const Case cases[] = {
      {"all set",
       {{"HOME", "/h"},
        {"XDG_CONFIG_HOME", "/ch"},
        {"XDG_CONFIG_DIRS", "/cd1:/cd2"},
        {"XDG_DATA_HOME", "/dh"},
        {"XDG_DATA_DIRS", "/dd1:/dd2"},
        {"XDG_CURRENT_DESKTOP", "GNOME:Unity"}},
       {"/ch", "/cd1", "/cd2"},
       {"/dh", "/dd1", "/dd2"},
       {"gnome", "unity"}},
      {"defaults",
       {{"HOME", "/h"}},
       {"/h/.config", "/etc/xdg"},
       {"/h/.local/share", "/usr/local/share", "/usr/share"},
       {}},
      {"empty and relative values are not valid",
       {{"HOME", "/h"},
        {"XDG_CONFIG_HOME", ""},
        {"XDG_CONFIG_DIRS", "rel:/cd::"},
        {"XDG_DATA_HOME", "rel"},
        {"XDG_DATA_DIRS", ""},
        {"XDG_CURRENT_DESKTOP", ":a/b:KDE:"}},
       {"/h/.config", "/cd"},
       {"/h/.local/share", "/usr/local/share", "/usr/share"},
       {"kde"}},
      {"no home", {}, {"/etc/xdg"}, {"/usr/local/share", "/usr/share"}, {}},
  };
  for (const Case& c : cases) {
    const XdgDirs dirs = XdgDirsFromEnvironment([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(dirs.configDirs, c.configDirs) << c.what;
    EXPECT_EQ(dirs.dataDirs, c.dataDirs) << c.what;
    EXPECT_EQ(dirs.desktops, c.desktops) << c.what;
  }
}

TEST(WebgateXdgDirs, MimeappsOrder) {
  XdgDirs dirs;
  dirs.configDirs = {"/c1", "/c2"};
  dirs.dataDirs = {"/d1", "/d2"};
  dirs.desktops = {"kde", "x"};
  EXPECT_EQ(MimeappsFiles(dirs),
            (Strings{"/c1/kde-mimeapps.list", "/c1/x-mimeapps.list", "/c1/mimeapps.list",
                     "/c2/kde-mimeapps.list", "/c2/x-mimeapps.list", "/c2/mimeapps.list",
                     "/d1/applications/kde-mimeapps.list", "/d1/applications/x-mimeapps.list",
                     "/d1/applications/mimeapps.list", "/d2/applications/kde-mimeapps.list",
                     "/d2/applications/x-mimeapps.list", "/d2/applications/mimeapps.list"}));
}

// ---------------------------------------------------------------------------
// Finding the handler in a configuration on disk.

class WebgateHandlerLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    const fs::path r = tmp_.path();
    dirs_.configDirs = {(r / "config-home").string(), (r / "config-dir").string()};
    dirs_.dataDirs = {(r / "data-home").string(), (r / "data1").string(), (r / "data2").string()};
    dirs_.desktops = {"test"};
  }

  // mimeapps.list (or another name) below one of the base dirs.
  void List(const std::string& dir, const std::string& ids,
            const std::string& file = "mimeapps.list") {
    WriteText(tmp_.path() / dir / file, "[Default Applications]\nx-scheme-handler/http=" + ids + "\n");
  }
  // A desktop entry below a data dir's applications folder.
  void Entry(const std::string& dataDir, const std::string& rel, const std::string& body) {
    WriteText(tmp_.path() / dataDir / "applications" / rel, body);
  }
  void App(const std::string& dataDir, const std::string& rel, const std::string& program) {
    Entry(dataDir, rel, "[Desktop Entry]\nType=Application\nName=" + program + "\nExec=" + program + " %u\n");
  }
  // The program of the handler found, or "" when there is none.
  std::string Handler() {
    DesktopEntry entry;
    if (!FindHttpHandler(dirs_, entry)) return "";
    Strings argv;
    if (!BuildHandlerCommand(entry, "ADDR", argv)) return "invalid";
    return argv[0];
  }

  TempDir tmp_;
  XdgDirs dirs_;
};

TEST_F(WebgateHandlerLookup, LevelsInOrderOfPrecedence) {
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) App("data2", std::string(name) + ".desktop", name);
  EXPECT_EQ(Handler(), "");  // entries alone are no default

  List("data2/applications", "f.desktop");
  EXPECT_EQ(Handler(), "f");
  List("data1/applications", "e.desktop");
  EXPECT_EQ(Handler(), "e");
  List("data-home/applications", "d.desktop");
  EXPECT_EQ(Handler(), "d");
  List("config-dir", "c.desktop");
  EXPECT_EQ(Handler(), "c");
  List("config-home", "b.desktop");
  EXPECT_EQ(Handler(), "b");
  List("config-home", "a.desktop", "test-mimeapps.list");  // the current desktop's own file
  EXPECT_EQ(Handler(), "a");
  dirs_.desktops = {"kde"};  // another desktop does not read that file
  EXPECT_EQ(Handler(), "b");
}

TEST_F(WebgateHandlerLookup, FirstUsableEntryOfTheList) {
  Entry("data1", "hidden.desktop", "[Desktop Entry]\nExec=hidden %u\nHidden=true\n");
  Entry("data1", "noexec.desktop", "[Desktop Entry]\nName=No exec\n");
  Entry("data1", "quote.desktop", "[Desktop Entry]\nExec=\"broken %u\n");
  Entry("data1", "action.desktop", "[Desktop Action new]\nExec=action %u\n");
  Entry("data1", "dir.desktop/x", "");  // a directory where a file is expected
  App("data1", "good.desktop", "good");
  App("data1", "later.desktop", "later");
  List("config-home",
       " missing.desktop ;hidden.desktop;noexec.desktop;quote.desktop;action.desktop;dir.desktop;"
       ";good.desktop;later.desktop;");
  EXPECT_EQ(Handler(), "good");

  // A list with nothing usable gives way to the next file.
  List("config-home", "missing.desktop;hidden.desktop");
  List("config-dir", "later.desktop");
  EXPECT_EQ(Handler(), "later");
}

TEST_F(WebgateHandlerLookup, FirstDataDirWithTheIdDecides) {
  App("data2", "web.desktop", "system");
  List("config-home", "web.desktop");
  EXPECT_EQ(Handler(), "system");
  App("data1", "web.desktop", "local");
  EXPECT_EQ(Handler(), "local");
  // The user's Hidden copy removes the application, it does not fall back.
  Entry("data-home", "web.desktop", "[Desktop Entry]\nExec=user %u\nHidden=true\n");
  EXPECT_EQ(Handler(), "");
}

TEST_F(WebgateHandlerLookup, IdsInSubdirectoriesStayInside) {
  App("data1", "vendor/web.desktop", "vendor-web");
  App("data1", "my-vendor/tools/web.desktop", "deep");
  List("config-home", "vendor-web.desktop");
  EXPECT_EQ(Handler(), "vendor-web");
  List("config-home", "my-vendor-tools-web.desktop");
  EXPECT_EQ(Handler(), "deep");

  // An ID must not lead out of the applications directory.
  WriteText(tmp_.path() / "data1" / "evil.desktop", "[Desktop Entry]\nExec=evil %u\n");
  for (const char* id : {"..-evil.desktop", "../evil.desktop", "vendor/web.desktop", ".", ".."}) {
    List("config-home", id);
    EXPECT_EQ(Handler(), "") << id;
  }
}

TEST_F(WebgateHandlerLookup, KeyFileDetails) {
  // Comments, blanks around '=', CRLF line ends, other groups and other types.
  WriteText(tmp_.path() / "config-home" / "mimeapps.list",
            "# user choices\r\n"
            "[Added Associations]\r\n"
            "x-scheme-handler/http=added.desktop;\r\n"
            "[Default Applications]\r\n"
            "x-scheme-handler/https=secure.desktop\r\n"
            "X-Scheme-Handler/HTTP = chosen.desktop;\r\n");
  App("data1", "added.desktop", "added");
  App("data1", "secure.desktop", "secure");
  Entry("data1", "chosen.desktop",
        "[Desktop Entry]\r\n"
        "Name = Chosen\r\n"
        "Exec[de] = german %u\r\n"
        "Exec = \"/opt/my\\sapp/run\" \"a\\\\\\\\b\" %u\r\n"
        "Exec = second %u\r\n"
        "[Desktop Action other]\r\n"
        "Exec=other %u\r\n");
  DesktopEntry entry;
  ASSERT_EQ(FindHttpHandler(dirs_, entry), 1);
  EXPECT_EQ(entry.name, "Chosen");
  Strings argv;
  ASSERT_EQ(BuildHandlerCommand(entry, "ADDR", argv), 1);
  EXPECT_EQ(argv, (Strings{"/opt/my app/run", "a\\b", "ADDR"}));
}

// ---------------------------------------------------------------------------
// The real program.

constexpr auto kWaitLimit = std::chrono::seconds(5);
// How long a start that must not happen is given to show itself.
constexpr auto kGrace = std::chrono::milliseconds(300);

std::string WebgateBinary() {
  const char* dir = std::getenv("BLADERUN_BUILD_DIR");
  return (fs::path(dir != nullptr && *dir != '\0' ? dir : fs::current_path().string()) / "webgate")
      .string();
}

// A desktop configuration in a temp dir whose http handler is a script that
// records its arguments one per line in out/args. It also writes to its
// stdout and stderr, which must not reach webgate's caller. When out/hold
// exists it stays until out/release appears (at most 5 s).
class WebgateProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    ASSERT_EQ(access(WebgateBinary().c_str(), X_OK), 0) << WebgateBinary();
    const fs::path r = tmp_.path();
    out_ = r / "out";
    handler_ = r / "bin dir" / "handler";
    fs::create_directories(out_);
    fs::create_directories(r / "home");
    WriteText(handler_,
              "#!/bin/sh\n"
              "echo handler-stdout\n"
              "echo handler-stderr >&2\n"
              "out='" + out_.string() + "'\n"
              "echo $$ > \"$out/pid\"\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out/args.tmp\"\n"
              "mv \"$out/args.tmp\" \"$out/args\"\n"
              "if [ -e \"$out/hold\" ]; then\n"
              "  i=0\n"
              "  while [ ! -e \"$out/release\" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
              "fi\n");
    fs::permissions(handler_, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    env_ = {"HOME=" + (r / "home").string(),
            "XDG_CONFIG_HOME=" + (r / "config").string(),
            "XDG_CONFIG_DIRS=" + (r / "etc-xdg").string(),
            "XDG_DATA_HOME=" + (r / "data-home").string(),
            "XDG_DATA_DIRS=" + (r / "data").string(),
            std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
  }

  // Makes the script the default http handler with this Exec line; "{H}"
  // stands for the script's quoted path.
  void UseHandler(const std::string& execTemplate, const std::string& extraKeys = "") {
    std::string exec = execTemplate;
    const size_t at = exec.find("{H}");
    if (at != std::string::npos) exec.replace(at, 3, "\"" + handler_.string() + "\"");
    WriteText(tmp_.path() / "config" / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=test-browser.desktop;\n");
    WriteText(DesktopFile(), "[Desktop Entry]\nType=Application\nName=Test browser\n" + extraKeys +
                                 "Exec=" + exec + "\n");
  }
  fs::path DesktopFile() const { return tmp_.path() / "data" / "applications" / "test-browser.desktop"; }

  // Runs webgate with env_ alone for its environment; it must end with 0
  // and say nothing, whatever happens.
  void Run(const Strings& args) {
    fs::remove(out_ / "args");
    Strings command = {WebgateBinary()};
    command.insert(command.end(), args.begin(), args.end());
    proc::Options options;
    options.env = env_;
    options.inherit = false;
    proc::Process webgate;
    ASSERT_TRUE(webgate.Start(command, Streams(), options)) << Join(args);
    const int code = webgate.Wait(static_cast<int>(std::chrono::milliseconds(kWaitLimit).count()));
    EXPECT_NE(code, -1) << "did not end: " << Join(args);
    EXPECT_EQ(code, 0) << Join(args);
    EXPECT_EQ(webgate.Out(), "") << Join(args);
    EXPECT_EQ(webgate.Err(), "") << Join(args);
  }
  // Where webgate's stdout and stderr go (.out, .err).
  std::string Streams() const { return (tmp_.path() / "webgate").string(); }

  // The handler's arguments, once it has run (bounded wait).
  bool WaitForArgs(Strings& args) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!fs::exists(out_ / "args")) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    args.clear();
    std::istringstream in(ReadText(out_ / "args"));
    for (std::string line; std::getline(in, line);) args.push_back(line);
    // The handler writes to its stdout and stderr before its arguments: by
    // now anything it left on webgate's streams is in their files.
    EXPECT_EQ(ReadText(Streams() + ".out"), "") << "the handler's output reached webgate's caller";
    EXPECT_EQ(ReadText(Streams() + ".err"), "") << "the handler's output reached webgate's caller";
    return true;
  }

  TempDir tmp_;
  fs::path out_, handler_;
  Strings env_;
};

TEST_F(WebgateProgram, OpensTheAddressAsOneArgument) {
  UseHandler("{H} %u");
  struct Case {
    Strings args;
    std::string address;
  };
  const Case cases[] = {
      {{"-E", "http://example.com/a?b=1&c=2"}, "http://example.com/a?b=1&c=2"},
      {{"-E", "a", "b", "c"}, "a b c"},
      {{"-E", "http://example.com/" + std::string(1500, 'x')}, "http://example.com/" + std::string(1500, 'x')},
  };
  for (const Case& c : cases) {
    Run(c.args);
    Strings got;
    ASSERT_TRUE(WaitForArgs(got)) << Join(c.args);
    EXPECT_EQ(got, Strings{c.address}) << Join(c.args);
  }
}

TEST_F(WebgateProgram, ShellCharactersRunNothing) {
  UseHandler("{H} %u");
  const std::string marker = (tmp_.path() / "marker").string();
  const std::string payloads[] = {
      "http://x/;touch " + marker,
      "http://x/$(touch " + marker + ")",
      "http://x/`touch " + marker + "`",
      "http://x/' ; touch " + marker + " ; '",
      "http://x/\" ; touch " + marker + " ; \"",
      "http://x/|touch " + marker,
      "http://x/ && touch " + marker,
      "http://x/%u %U %1 \\\"; touch " + marker,
  };
  for (const std::string& payload : payloads) {
    Run({"-E", payload});
    Strings got;
    ASSERT_TRUE(WaitForArgs(got)) << payload;
    EXPECT_EQ(got, Strings{payload});
  }
  // The same, split into words as a shell would hand them over.
  Run({"-E", "http://x/;", "touch", marker});
  Strings got;
  ASSERT_TRUE(WaitForArgs(got));
  EXPECT_EQ(got, Strings{"http://x/; touch " + marker});

  std::this_thread::sleep_for(kGrace);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(WebgateProgram, FieldCodesOfTheExecLine) {
  const std::string addr = "http://example.com/%u";
  struct Case {
    std::string exec;
    Strings args;  // what the handler receives
  };
  const Case cases[] = {
      {"{H} %u", {addr}},
      {"{H} --new-window %U", {"--new-window", addr}},
      {"{H}", {addr}},
      {"{H} --url=%u --end", {"--url=" + addr, "--end"}},
      {"{H} \"two words\" 100%% %d %i %c %k %f",
       {"two words", "100%", "--icon", "web-browser", "Test browser", DesktopFile().string(), addr}},
  };
  for (const Case& c : cases) {
    UseHandler(c.exec, "Icon=web-browser\n");
    Run({"-E", addr});
    Strings got;
    ASSERT_TRUE(WaitForArgs(got)) << c.exec;
    EXPECT_EQ(got, c.args) << c.exec;
  }
}

TEST_F(WebgateProgram, NothingToDoIsSilent) {
  // Wrong or missing switch and address, with a working handler in place.
  UseHandler("{H} %u");
  const Strings badArgs[] = {
      {}, {"-e", "http://x/"}, {"-E"}, {"-Ex", "http://x/"}, {"E", "http://x/"}, {"-E", "--new-tab"},
  };
  for (const Strings& args : badArgs) Run(args);

  // No usable handler.
  const fs::path list = tmp_.path() / "config" / "mimeapps.list";
  fs::remove(list);
  Run({"-E", "http://x/"});  // no mimeapps.list at all
  WriteText(list, "[Default Applications]\nx-scheme-handler/http=missing.desktop;\n");
  Run({"-E", "http://x/"});
  WriteText(list, "[Default Applications]\nx-scheme-handler/http=test-browser.desktop;\n");
  const std::string brokenEntries[] = {
      "[Desktop Entry]\nName=No exec\n",
      "[Desktop Entry]\nExec=\"" + handler_.string() + " %u\n",
      "[Desktop Entry]\nExec=%u\n",
      "[Desktop Entry]\nExec=" + (tmp_.path() / "no-such-program").string() + " %u\n",
  };
  for (const std::string& entry : brokenEntries) {
    WriteText(DesktopFile(), entry);
    Run({"-E", "http://x/"});
  }
  // An entry that cannot be read.
  UseHandler("{H} %u");
  fs::permissions(DesktopFile(), fs::perms::none);
  if (access(DesktopFile().c_str(), R_OK) != 0) Run({"-E", "http://x/"});  // root reads anyway

  std::this_thread::sleep_for(kGrace);
  EXPECT_FALSE(fs::exists(out_ / "args"));
  EXPECT_FALSE(fs::exists(out_ / "pid"));
}

TEST_F(WebgateProgram, HandlerIsDetached) {
  UseHandler("{H} %u");
  WriteText(out_ / "hold", "");
  // webgate ends while the handler still waits for its release.
  Run({"-E", "http://example.com/"});
  Strings got;
  ASSERT_TRUE(WaitForArgs(got));
  EXPECT_FALSE(fs::exists(out_ / "release"));

  std::string pid = ReadText(out_ / "pid");
  pid = pid.substr(0, pid.find('\n'));
  ASSERT_FALSE(pid.empty());
  const fs::path proc = fs::path("/proc") / pid;
  // A session of its own, and the standard streams on /dev/null.
  const std::string stat = ReadText(proc / "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state, ppid, pgrp, session;
  fields >> state >> ppid >> pgrp >> session;
  EXPECT_EQ(session, pid);
  for (const char* fd : {"0", "1", "2"}) {
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(proc / "fd" / fd, ec).string(), "/dev/null") << "fd " << fd;
  }
  WriteText(out_ / "release", "");
  // Let it end before its directory goes (bounded; an orphan may stay a
  // zombie for a moment until the system reaps it).
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string now = ReadText(proc / "stat");
    if (now.empty() || now.substr(now.rfind(')') + 2, 1) == "Z") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace
