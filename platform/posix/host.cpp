// The real host: where the program lives, time and waiting, the single
// instance, signals as outside events, and the host options.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/common/backend.h"
#include "platform/posix/host_internal.h"
#include "platform/posix/host_options.h"

namespace {

HostOptions gOptions;

// Outside events. The signal handler only touches these flags and the wake-up
// pipe; the rest happens on the program's thread when it polls.
volatile sig_atomic_t gHaveEventWindow = 0;
volatile sig_atomic_t gCloseRequested = 0;
int gWakePipe[2] = {-1, -1};
WindowHandle gEventWindow = nullptr;
bool gCloseDelivered = false;

int gInstanceLock = -1;  // held open (and locked) until the process ends
bool gOtherInstanceFound = false;  // the claim met a running bladerun

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return path;
  std::string dir = cwd;
  std::free(cwd);
  std::string rest = path;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  if (rest == ".") rest.clear();
  return dir == "/" ? "/" + rest : rest.empty() ? dir : dir + "/" + rest;
}

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// mkdir -p; true when the directory exists afterwards.
bool MakeDirectories(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash)))
    return false;
  return ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string DefaultWindowsDirectory() {
  // The user's data directory: $XDG_DATA_HOME when it is set (and absolute),
  // else ~/.local/share, as desktop programs keep their files.
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    if (h.empty()) {
      if (struct passwd* pw = ::getpwuid(::getuid())) h = pw->pw_dir ? pw->pw_dir : "";
    }
    if (h.empty()) return {};
    base = StripTrailingSlashes(h) + "/.local/share";
  }
  std::string dir = StripTrailingSlashes(base) + "/bladerun";
  return MakeDirectories(dir) ? dir : std::string{};
}

void DrainWakePipe() {
  if (gWakePipe[0] < 0) return;
  char buf[64];
  while (::read(gWakePipe[0], buf, sizeof buf) > 0) {
  }
}

bool CloseWaiting() { return gCloseRequested && !gCloseDelivered && gEventWindow; }

void OnSignal(int sig) {
  if (!gHaveEventWindow || gCloseRequested) {
    // No window to tell, or the first request was not enough: end at once.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    return;
  }
  gCloseRequested = 1;
  int saved = errno;
  if (gWakePipe[1] >= 0) {
    ssize_t ignored = ::write(gWakePipe[1], "c", 1);
    (void)ignored;
  }
  errno = saved;
}

// What is typed in an interactive terminal: the job list dialog's key, or a
// command of its form (dialog_form.cpp). Only once the core has a window for
// outside events.
void PollTerminalKeys() {
  if (gEventWindow) PollTerminalInput();
}

}  // namespace

// ---- host options ----

void SetHostOptions(const HostOptions& options) {
  gOptions = options;
  if (!gOptions.windir.empty()) gOptions.windir = StripTrailingSlashes(Absolute(gOptions.windir));
  if (!gOptions.outputFile.empty()) gOptions.outputFile = Absolute(gOptions.outputFile);
}

const HostOptions& CurrentHostOptions() { return gOptions; }

void InstallSignalHandlers() {
  if (gWakePipe[0] < 0 && ::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gWakePipe[0] = gWakePipe[1] = -1;
  }
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal interrupts a terminal prompt
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  // A closed terminal ends the job as a stop does: at a command boundary,
  // with the port released and the entry handled as for any stopped job.
  ::sigaction(SIGHUP, &sa, nullptr);
  // A reader that went away (bladerun | head) makes the write fail instead.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

std::string InstanceLockPath(const std::string& windir, const char* title) {
  return windir + "/" + (title && *title ? title : "bladerun") + ".lck";
}

// ---- platform services ----

std::string WindowsDirectory() {
  if (!gOptions.windir.empty()) return gOptions.windir;
  const char* env = std::getenv("BLADERUN_WINDIR");
  if (env && *env) return StripTrailingSlashes(Absolute(env));
  return DefaultWindowsDirectory();
}

std::string ProgramPath() {
  static std::string path = [] {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string{};
  }();
  return path;
}

uint32_t TickCount() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void WaitForEvent(uint32_t maxMs, int commHandle) {
  if (CloseWaiting()) return;  // an outside event is already waiting to be polled
  uint32_t start = TickCount();
  bool watchComm = commHandle >= 0;
  for (;;) {
    uint32_t spent = TickCount() - start;
    if (spent >= maxMs && maxMs > 0) return;
    uint32_t left = maxMs > 0 ? maxMs - spent : 0;
    int timeout = left > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(left);
    struct pollfd fds[3];
    int n = 0, wakeAt = -1, commAt = -1, keysAt = -1;
    if (gWakePipe[0] >= 0) {
      fds[n] = {gWakePipe[0], POLLIN, 0};
      wakeAt = n++;
    }
    // A line typed in the terminal is an outside event too (the job list).
    if (gEventWindow && TerminalInputWanted()) {
      fds[n] = {STDIN_FILENO, POLLIN, 0};
      keysAt = n++;
    }
    if (watchComm) {
      fds[n] = {commHandle, POLLIN, 0};
      commAt = n++;
    }
    int r = ::poll(fds, static_cast<nfds_t>(n), timeout);
    if (r <= 0) return;  // time is up, or a signal came in
    if (wakeAt >= 0 && fds[wakeAt].revents) {
      DrainWakePipe();
      return;
    }
    if (keysAt >= 0 && fds[keysAt].revents) {
      BufferTerminalInput();
      return;
    }
    if (commAt >= 0) {
      if (fds[commAt].revents & POLLIN) return;
      // A port that hung up or is not open wakes every poll at once; sleep
      // out the rest of the time instead of spinning on it. Its reader finds
      // the fault on its next read.
      if (fds[commAt].revents) watchComm = false;
    }
    if (maxMs == 0) return;
  }
}

void SetOutsideEventWindow(WindowHandle window) {
  gEventWindow = window;
  gHaveEventWindow = window ? 1 : 0;
}

bool ClaimSingleInstance(const char* /*className*/, const char* title) {
  if (gInstanceLock >= 0) return true;
  std::string windir = WindowsDirectory();
  // Without a Windows directory there is nothing to share with another
  // instance; the job list will report what is missing.
  if (windir.empty()) return true;
  int fd = ::open(InstanceLockPath(windir, title).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return true;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err == EINTR) continue;
    if (err == EWOULDBLOCK) {
      // Ending silently looked like a finished run; say who holds the list.
      char holder[32] = {};
      ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
      std::string pid = n > 0 ? std::string(holder, static_cast<size_t>(n)) : std::string{};
      while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
      std::string line = "bladerun is already running on " + windir +
                         (pid.empty() ? std::string{} : " (process " + pid + ")") +
                         "; it works through the job list. This one ends.\n";
      ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
      (void)ignored;
      gOtherInstanceFound = true;
    }
    ::close(fd);
    return err != EWOULDBLOCK;
  }
  // The holder's process number, for a user who wonders who holds it.
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    ssize_t ignored = ::pwrite(fd, pid.data(), pid.size(), 0);
    (void)ignored;
  }
  gInstanceLock = fd;
  return true;
}

void Beep(unsigned) {
  if (::isatty(STDERR_FILENO)) {
    ssize_t ignored = ::write(STDERR_FILENO, "\a", 1);
    (void)ignored;
  }
}

void BackendPollEvents() {
  if (CloseWaiting()) {
    DrainWakePipe();
    gCloseDelivered = true;
    PostWindowMessage(gEventWindow, kMsgClose, 0, 0);
  }
  PollTerminalKeys();
}

bool OtherInstanceFound() { return gOtherInstanceFound; }

bool HostCloseRequested() { return gCloseRequested != 0; }
bool BackendStopRequested() { return gCloseRequested != 0; }
