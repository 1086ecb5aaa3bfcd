// Crash and kill stress of the job list: producers append jobs with
// bladerun-queue while a real bladerun --batch works through the list to a
// FILE output, and both are killed with SIGKILL at random moments; bladerun
// is restarted after each kill. At the end every job whose producer was told
// "done" must be accounted for: cut completely (its end mark reached the
// output), removed at a restart because it was being cut when the kill came
// (marked 'x'), or still listed. Nothing may vanish otherwise, no job may be
// cut twice, and the list must be readable whenever it is looked at.
//
// With --faults MS the Windows directory also has bad moments, about every MS
// milliseconds, each lasting up to a few hundred: read-only (the folder and
// CUTTER.DAT lose their write permission) or full (a filler file takes the
// last byte of a small tmpfs the directory is mounted on). Run as root, the
// programs run as an unprivileged user so that permissions hold for them;
// without the right to mount, only the read-only moments are made.
//
//   bladerun-kill-stress --bladerun PATH --queue PATH [--producers 4]
//                        [--appends 1000] [--kills 100] [--seconds 600] [--seed N]
//                        [--faults MS]
//
// Prints the figures and exits 0 when nothing was lost or cut twice.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plotdata/plot_text.h"
#include "records/header_block.h"
#include "records/job_list_entry.h"

namespace {

struct Options {
  std::string bladerun, queue;
  int producers = 4;
  int appends = 1000;  // per producer
  int kills = 100;
  int seconds = 600;
  unsigned seed = 0;
  int faultEveryMs = 0;  // 0: no fault moments
};

using Clock = std::chrono::steady_clock;

std::string gDir;  // the run's folder: logs, the producers' reports, the output pipe
std::string gWin;  // the Windows directory (with the plot data files in jobs/)
// Run as root with fault moments, the programs run as this user and group.
uid_t gUid = 0;
gid_t gGid = 0;

void DropPrivileges() {
  if (gUid == 0 || ::geteuid() != 0) return;  // not asked, or done already
  if (::setgroups(0, nullptr) != 0 || ::setgid(gGid) != 0 || ::setuid(gUid) != 0) ::_exit(126);
}

// ---- plot data files with marks of their own ----

// A job writes "S<id>;" when its device starts and "E<id>;" at its end.
bool WritePlot(const std::string& path, const std::string& id) {
  plottext::PlotImage image;
  HeaderBlock& h = image.header;
  auto put = [&](hdr::Text f, const std::string& text) {
    std::strncpy(h.text(f), text.c_str(), f.size - 1);
  };
  put(hdr::description, "S" + id + ";");
  put(hdr::penUp, "PU");
  put(hdr::penDown, "PD");
  put(hdr::separator, ",");
  put(hdr::terminator, ";");
  put(hdr::endOfJob, "E" + id + ";");
  h.set(hdr::scaleDivisor, 1.0f);
  h.set(hdr::copies, int16_t{1});
  h.set(hdr::segmentLength, int16_t{120});
  plottext::PathImage p;
  const int32_t pts[][2] = {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}, {0, 0}};
  for (size_t i = 0; i < 5; ++i) {
    plottext::PointImage q;
    q.kind = i == 0 ? 'M' : 'L';
    q.x[0] = pts[i][0];
    q.y[0] = pts[i][1];
    p.points.push_back(q);
  }
  image.paths.push_back(p);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!plottext::EncodePlotBytes(image, &bytes, &error)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A full disk shows at the close: a cut-off file is no job.
  out.close();
  return !out.fail();
}

// ---- processes ----

// Runs argv with stdin from /dev/null and stdout/stderr to `log` (appended);
// in its own process group. Returns the pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  int in = ::open("/dev/null", O_RDONLY);
  int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  DropPrivileges();
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

int RunWait(const std::vector<std::string>& argv, const std::string& log) {
  pid_t pid = Spawn(argv, log);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A producer: appends its jobs one by one and notes each one the tool
// reported done in its own log, flushed, one line per job.
[[noreturn]] void Produce(const Options& o, int index, int generation, int from) {
  ::setpgid(0, 0);
  DropPrivileges();
  const std::string done = gDir + "/producer" + std::to_string(index) + ".done";
  for (int k = from; k < o.appends; ++k) {
    const std::string id = "p" + std::to_string(index) + "g" + std::to_string(generation) + "n" +
                           std::to_string(k);
    const std::string plot = gWin + "/jobs/" + id + ".plt";
    if (!WritePlot(plot, id)) ::_exit(2);
    const int rc = RunWait({o.queue, "--windir", gWin, "add", "--port", "FILE", "--name", id,
                            "--data", plot},
                           gDir + "/producer" + std::to_string(index) + ".log");
    if (rc == 0) {
      int fd = ::open(done.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      const std::string line = id + " " + std::to_string(k) + "\n";
      if (::write(fd, line.data(), line.size()) < 0) ::_exit(3);
      ::fsync(fd);
      ::close(fd);
    }
  }
  ::_exit(0);
}

// Reports of AddressSanitizer and UndefinedBehaviorSanitizer in a log.
int SanitizerReports(const std::string& log) {
  std::ifstream in(log);
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("ERROR: AddressSanitizer") != std::string::npos ||
        line.find("ERROR: LeakSanitizer") != std::string::npos ||
        line.find(": runtime error: ") != std::string::npos)
      ++n;
  return n;
}

// ---- looking at the list, under its lock ----

struct ListLook {
  bool readable = true;
  std::vector<std::pair<char, std::string>> entries;  // status, job name
};

ListLook LookAtList() {
  ListLook look;
  // Made at the start, owned by the programs' user.
  int lock = ::open((gWin + "/CUTTER.LCK").c_str(), O_RDONLY);
  ::flock(lock, LOCK_EX);
  std::ifstream in(gWin + "/CUTTER.DAT", std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ::flock(lock, LOCK_UN);
  ::close(lock);
  if (!in.is_open() && bytes.empty()) return look;  // no list: empty
  if (bytes.size() < 2) {
    look.readable = bytes.empty();
    return look;
  }
  const int count = static_cast<int16_t>(static_cast<uint8_t>(bytes[0]) |
                                         (static_cast<uint8_t>(bytes[1]) << 8));
  if (count < 0 || bytes.size() < 2 + kJobListEntrySize * static_cast<size_t>(count)) {
    look.readable = false;
    return look;
  }
  for (int n = 0; n < count; ++n) {
    JobListEntry e;
    std::memcpy(&e, bytes.data() + 2 + n * kJobListEntrySize, sizeof e);
    const bool statusOk = e.status == ' ' || e.status == 'x' || e.status == '*';
    if (!statusOk || !std::memchr(e.jobName, 0, sizeof e.jobName) ||
        !std::memchr(e.dataFileName, 0, sizeof e.dataFileName)) {
      look.readable = false;
      return look;
    }
    look.entries.emplace_back(e.status, e.jobName);
  }
  return look;
}

// ---- the output: a named pipe read all the time ----

class OutputReader {
 public:
  explicit OutputReader(const std::string& path) {
    ::mkfifo(path.c_str(), 0600);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    // Held open for writing too, so the pipe never reads as ended between jobs.
    keep_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  }
  ~OutputReader() {
    ::close(fd_);
    ::close(keep_);
  }
  void Drain(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return;
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      text_.append(buf, static_cast<size_t>(n));
    }
  }
  const std::string& text() const { return text_; }

 private:
  int fd_ = -1, keep_ = -1;
  std::string text_;
};

std::map<std::string, int> CountMarks(const std::string& text, char mark) {
  std::map<std::string, int> counts;
  for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; ++at) {
    if (at + 1 >= text.size() || text[at + 1] != 'p') continue;
    const size_t end = text.find(';', at);
    if (end == std::string::npos) break;
    ++counts[text.substr(at + 1, end - at - 1)];
  }
  return counts;
}

// ---- bad moments of the Windows directory ----

class FaultMoments {
 public:
  FaultMoments(int everyMs, std::mt19937& rng) : everyMs_(everyMs), rng_(rng) {}
  ~FaultMoments() { Unmount(); }

  // A small tmpfs on gWin, owned by the programs' user. False when this
  // process may not mount: then there are no full moments.
  bool Mount(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755,uid=" +
                                std::to_string(gUid) + ",gid=" + std::to_string(gGid);
    mounted_ = ::mount("tmpfs", gWin.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    return mounted_;
  }
  // Keeps what the directory held beside it (for a look after a failure) and unmounts.
  void Unmount(const std::string& keepAs = {}) {
    if (!mounted_) return;
    std::error_code ec;
    if (!keepAs.empty())
      std::filesystem::copy(gWin, keepAs, std::filesystem::copy_options::recursive, ec);
    mounted_ = ::umount(gWin.c_str()) != 0;
  }

  // Starts a moment when it is time and none is on; ends one whose time is up.
  void Tick(long nowMs) {
    if (on_ != kNone) {
      if (nowMs >= until_) End();
      return;
    }
    if (next_ == 0) next_ = nowMs + Pause();
    if (nowMs < next_) return;
    next_ = nowMs + Pause();
    until_ = nowMs + std::uniform_int_distribution<long>(50, 400)(rng_);
    if (mounted_ && std::uniform_int_distribution<int>(0, 1)(rng_) == 1)
      Fill();
    else
      MakeReadOnly();
  }

  void End() {
    if (on_ == kReadOnly) {
      ::chmod(gWin.c_str(), 0755);
      ::chmod((gWin + "/jobs").c_str(), 0755);
      if (listMode_) ::chmod((gWin + "/CUTTER.DAT").c_str(), listMode_);
    } else if (on_ == kFull) {
      ::unlink((gWin + "/filler").c_str());
    }
    on_ = kNone;
  }

  bool mounted() const { return mounted_; }
  int readOnlyMoments = 0, fullMoments = 0;

 private:
  enum Kind { kNone, kReadOnly, kFull };

  long Pause() { return std::uniform_int_distribution<long>(everyMs_ / 2, everyMs_ * 3 / 2)(rng_); }

  void MakeReadOnly() {
    struct stat st{};
    listMode_ = ::stat((gWin + "/CUTTER.DAT").c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    ::chmod(gWin.c_str(), 0555);
    ::chmod((gWin + "/jobs").c_str(), 0555);
    if (listMode_) ::chmod((gWin + "/CUTTER.DAT").c_str(), listMode_ & ~0222u);
    on_ = kReadOnly;
    ++readOnlyMoments;
  }

  // Writes until the file system says it is full.
  void Fill() {
    int fd = ::open((gWin + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const std::vector<char> block(1 << 16, 'f');
    for (size_t size = block.size(); size > 0;) {
      if (::write(fd, block.data(), size) < 0) {
        if (errno != ENOSPC) break;
        size /= 2;  // the last blocks, down to the last byte
      }
    }
    ::close(fd);
    on_ = kFull;
    ++fullMoments;
  }

  int everyMs_;
  std::mt19937& rng_;
  bool mounted_ = false;
  Kind on_ = kNone;
  long until_ = 0, next_ = 0;
  mode_t listMode_ = 0;
};

bool Alive(pid_t pid) {
  int status;
  return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

void Kill(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int Run(const Options& o) {
  char tmpl[] = "/tmp/bladerun-stress-XXXXXX";
  if (!::mkdtemp(tmpl)) return 2;
  gDir = tmpl;
  gWin = gDir + "/win";
  std::filesystem::create_directories(gWin);
  std::mt19937 rng(o.seed ? o.seed : static_cast<unsigned>(::getpid()));
  FaultMoments faults(o.faultEveryMs, rng);
  if (o.faultEveryMs > 0) {
    // Root writes where it likes: the programs run as a user for whom a
    // read-only folder is read-only.
    if (::geteuid() == 0) {
      gUid = 65534;
      gGid = 65534;
      if (::chown(gDir.c_str(), gUid, gGid) != 0 || ::chown(gWin.c_str(), gUid, gGid) != 0)
        return 2;
    }
    // Room for the list, the plot data files of a few hundred jobs and the
    // kept ones; the filler takes the rest when it is full.
    if (!faults.Mount(8u << 20))
      std::printf("no tmpfs could be mounted: read-only moments only\n");
  }
  std::filesystem::create_directories(gWin + "/jobs");
  const std::string fifo = gDir + "/output.pipe";
  OutputReader output(fifo);
  {
    // The lock file the looks take, made by the programs' user.
    int lock = ::open((gWin + "/CUTTER.LCK").c_str(), O_RDWR | O_CREAT, 0644);
    const bool owned = lock >= 0 && (gUid == 0 || ::fchown(lock, gUid, gGid) == 0);
    ::close(lock);
    if (!owned || (gUid != 0 && (::chown((gWin + "/jobs").c_str(), gUid, gGid) != 0 ||
                                 ::chown(fifo.c_str(), gUid, gGid) != 0)))
      return 2;
  }

  std::vector<pid_t> producers(o.producers, 0);
  std::vector<int> generation(o.producers, 0);
  auto next = [&](int i) {  // where producer i goes on: after its last reported job
    std::ifstream in(gDir + "/producer" + std::to_string(i) + ".done");
    std::string id;
    int k = -1, last = -1;
    while (in >> id >> k) last = k;
    return last + 1;
  };
  auto startProducer = [&](int i) {
    const int from = next(i);
    if (from >= o.appends) return;
    ++generation[i];
    pid_t pid = ::fork();
    if (pid == 0) Produce(o, i, generation[i], from);
    producers[i] = pid;
  };
  for (int i = 0; i < o.producers; ++i) startProducer(i);

  pid_t cutter = 0;
  int bladerunKills = 0, producerKills = 0, restarts = 0, unreadable = 0, looks = 0;
  std::set<std::string> interrupted;
  auto look = [&] {
    ListLook l = LookAtList();
    ++looks;
    if (!l.readable) ++unreadable;
    return l;
  };
  auto startCutter = [&] {
    // What the kill left: an entry being cut ('x') is removed by this start.
    ListLook l = look();
    if (!l.entries.empty() && l.entries.front().first == 'x')
      interrupted.insert(l.entries.front().second);
    cutter = Spawn({o.bladerun, "--windir", gWin, "--batch", "--output", fifo},
                   gDir + "/bladerun.log");
    ++restarts;
  };

  const auto start = Clock::now();
  auto elapsedMs = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  std::uniform_int_distribution<int> pause(10, 120);
  auto nextKill = elapsedMs() + pause(rng);
  int kills = 0;
  bool timedOut = false;
  for (;;) {
    output.Drain(5);
    bool producing = false;
    for (int i = 0; i < o.producers; ++i) {
      if (Alive(producers[i])) {
        producing = true;
      } else if (producers[i] > 0) {
        producers[i] = 0;
        startProducer(i);  // finished (nothing left) or died
        producing = producing || producers[i] > 0;
      }
    }
    if (!Alive(cutter)) {
      cutter = 0;
      if (!producing && look().entries.empty()) break;
      startCutter();
    }
    if (kills < o.kills && elapsedMs() >= nextKill) {
      nextKill = elapsedMs() + pause(rng);
      ++kills;
      // Two kills of bladerun for each kill of a producer.
      if (kills % 3 != 0 || !producing) {
        Kill(cutter);
        cutter = 0;
        ++bladerunKills;
      } else {
        std::vector<int> alive;
        for (int i = 0; i < o.producers; ++i)
          if (producers[i] > 0) alive.push_back(i);
        const int i = alive[std::uniform_int_distribution<size_t>(0, alive.size() - 1)(rng)];
        Kill(producers[i]);
        producers[i] = 0;
        ++producerKills;
        startProducer(i);
      }
    }
    if (o.faultEveryMs > 0) faults.Tick(static_cast<long>(elapsedMs()));
    if (elapsedMs() > o.seconds * 1000L) {
      timedOut = true;
      break;
    }
  }
  faults.End();
  Kill(cutter);
  for (pid_t p : producers) Kill(p);
  output.Drain(50);

  // ---- accounting ----
  std::vector<std::string> reported;
  for (int i = 0; i < o.producers; ++i) {
    std::ifstream in(gDir + "/producer" + std::to_string(i) + ".done");
    std::string id;
    int k;
    while (in >> id >> k) reported.push_back(id);
  }
  const auto ends = CountMarks(output.text(), 'E');
  const auto starts = CountMarks(output.text(), 'S');
  const ListLook last = look();
  std::set<std::string> listed;
  for (const auto& e : last.entries) listed.insert(e.second);

  int cut = 0, removed = 0, stillListed = 0, lost = 0, twice = 0, restartedCuts = 0;
  for (const std::string& id : reported) {
    auto e = ends.find(id);
    if (e != ends.end()) {
      ++cut;
      if (e->second > 1) {
        ++twice;
        std::printf("cut twice: %s (%d times)\n", id.c_str(), e->second);
      }
    } else if (interrupted.count(id)) {
      ++removed;
    } else if (listed.count(id)) {
      ++stillListed;
    } else {
      ++lost;
      std::printf("lost: %s (started %d times)\n", id.c_str(), starts.count(id) ? starts.at(id) : 0);
    }
    auto s = starts.find(id);
    if (s != starts.end() && s->second > 1) ++restartedCuts;
  }
  for (const auto& [id, n] : ends)
    if (n > 1 && std::find(reported.begin(), reported.end(), id) == reported.end()) ++twice;

  std::printf("producers %d x appends %d: %zu reported queued\n", o.producers, o.appends,
              reported.size());
  std::printf("kills %d (bladerun %d, producers %d), bladerun starts %d, %lld ms%s\n", kills,
              bladerunKills, producerKills, restarts, static_cast<long long>(elapsedMs()),
              timedOut ? " (time bound reached)" : "");
  std::printf("cut %d, removed as interrupted %d, still listed %d, lost %d, cut twice %d, "
              "started again after a partial cut %d\n",
              cut, removed, stillListed, lost, twice, restartedCuts);
  std::printf("list looked at %d times, unreadable %d\n", looks, unreadable);
  if (o.faultEveryMs > 0)
    std::printf("fault moments: read-only %d, full %d%s\n", faults.readOnlyMoments,
                faults.fullMoments, faults.mounted() ? "" : " (no tmpfs)");
  // Built with the sanitizers, the programs report what they found in their
  // logs (a killed program's log may end mid-line, never with a false report).
  int reports = SanitizerReports(gDir + "/bladerun.log");
  for (int i = 0; i < o.producers; ++i)
    reports += SanitizerReports(gDir + "/producer" + std::to_string(i) + ".log");
  std::printf("sanitizer reports %d\n", reports);

  // A run in which nothing got queued proves nothing.
  const bool ok = lost == 0 && twice == 0 && unreadable == 0 && reports == 0 && !reported.empty();
  faults.Unmount(ok ? std::string() : gDir + "/win-kept");
  if (ok) {
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
  } else {
    std::printf("kept for inspection: %s\n", gDir.c_str());
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--bladerun") o.bladerun = value;
    else if (key == "--queue") o.queue = value;
    else if (key == "--producers") o.producers = std::atoi(value.c_str());
    else if (key == "--appends") o.appends = std::atoi(value.c_str());
    else if (key == "--kills") o.kills = std::atoi(value.c_str());
    else if (key == "--seconds") o.seconds = std::atoi(value.c_str());
    else if (key == "--seed") o.seed = static_cast<unsigned>(std::atol(value.c_str()));
    else if (key == "--faults") o.faultEveryMs = std::atoi(value.c_str());
    else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (o.bladerun.empty() || o.queue.empty() || o.producers < 1) {
    std::fprintf(stderr, "usage: %s --bladerun PATH --queue PATH [--producers N] [--appends N] "
                         "[--kills N] [--seconds N] [--seed N] [--faults MS]\n", argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  return Run(o);
}
