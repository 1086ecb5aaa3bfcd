// Programs run by tests: started with posix_spawn, their output sent to
// files, every wait bounded.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace proc {

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void SleepMs(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  ::nanosleep(&ts, nullptr);
}

inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The build directory the tests run from (where the programs are).
inline std::string BuildDir() {
  const char* dir = std::getenv("BLADERUN_BUILD_DIR");
  return dir ? dir : ".";
}

// A fresh temporary directory, removed with the object.
class TempDir {
 public:
  explicit TempDir(const char* prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// How a program is started, beyond its arguments.
struct Options {
  // NAME=value settings; each replaces a variable of that name taken over
  // from this process.
  std::vector<std::string> env;
  // Names of this process's variables that are not passed on.
  std::vector<std::string> unset;
  // false: the program gets `env` alone and nothing of this process's
  // environment.
  bool inherit = true;
  // Files for stdout and stderr; empty: <outBase>.out and <outBase>.err.
  std::string out, err;
};

// A started program: stdin from /dev/null, stdout and stderr to files.
// The environment is this process's, without the variables that choose
// bladerun's Windows directory, changed as the options say.
struct Process {
  pid_t pid = -1;
  std::string out, err;  // files

  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { Kill(); }

  bool Start(const std::vector<std::string>& args, const std::string& outBase,
             const std::vector<std::string>& env = {}) {
    Options options;
    options.env = env;
    return Start(args, outBase, options);
  }

  // A program still running from an earlier Start is killed first.
  bool Start(const std::vector<std::string>& args, const std::string& outBase, const Options& options) {
    Kill();
    out = options.out.empty() ? outBase + ".out" : options.out;
    err = options.err.empty() ? outBase + ".err" : options.err;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argStore = args;
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = Environment(options);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    int rc = argv[0] ? posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) : EINVAL;
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) pid = -1;
    return pid > 0;
  }

  // The exit code as Wait gives it once the program has ended; nothing while
  // it runs or when none was started. Never waits.
  std::optional<int> Ended() {
    if (pid <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The exit code (128 + signal for a killed one), or -1 when it did not end
  // within ms (it is then killed).
  int Wait(int ms) {
    if (pid <= 0) return -1;
    for (int64_t end = NowMs() + ms;;) {
      if (std::optional<int> code = Ended()) return *code;
      if (NowMs() >= end) {
        Kill();
        return -1;
      }
      SleepMs(10);
    }
  }

  void Signal(int sig) const {
    if (pid > 0) ::kill(pid, sig);
  }

  void Kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }

  std::string Out() const { return ReadWhole(out); }
  std::string Err() const { return ReadWhole(err); }

 private:
  static std::string NameOf(const std::string& setting) { return setting.substr(0, setting.find('=')); }

  static std::vector<std::string> Environment(const Options& options) {
    std::vector<std::string> env;
    if (options.inherit) {
      std::vector<std::string> dropped = options.unset;
      dropped.push_back("BLADERUN_WINDIR");
      for (const std::string& s : options.env) dropped.push_back(NameOf(s));
      for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (std::find(dropped.begin(), dropped.end(), NameOf(v)) == dropped.end()) env.push_back(v);
      }
    }
    env.insert(env.end(), options.env.begin(), options.env.end());
    return env;
  }
};

// Runs a program to its end (at most ms). Returns its exit code as Wait does.
inline int Run(const std::vector<std::string>& args, const std::string& outBase, int ms = 10000,
               const std::vector<std::string>& env = {}) {
  Process p;
  if (!p.Start(args, outBase, env)) return -1;
  return p.Wait(ms);
}

inline int Run(const std::vector<std::string>& args, const std::string& outBase, int ms,
               const Options& options) {
  Process p;
  if (!p.Start(args, outBase, options)) return -1;
  return p.Wait(ms);
}

// The offset of the first byte where two streams differ, or -1 when equal.
inline long FirstDifference(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace proc
