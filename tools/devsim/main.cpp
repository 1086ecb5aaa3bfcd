// bladerun-devsim: a cutter on a pseudo-terminal, for tests and the demo.
//
// It makes a pseudo-terminal, links its device path where asked (so that
// <windir>/dosdevices/com1 can point at it), and answers what bladerun sends
// as a device of the chosen family would. It records what it received and
// writes a summary of what it decoded when it ends: on SIGTERM/SIGINT, or,
// when asked, after --timeout seconds (exit code 4, so a test sees a hang).
// Without --timeout it plays the cutter until it is stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tools/devsim/models.h"

namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  int saved = errno;
  ssize_t ignored = ::write(gSignalPipe[1], "s", 1);
  (void)ignored;
  errno = saved;
}

int64_t NowMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      struct pollfd q = {fd, POLLOUT, 0};
      ::poll(&q, 1, 100);
      continue;
    }
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// One pseudo-terminal that plays the device, linked where asked.
struct DeviceEnd {
  int master = -1;
  int slave = -1;
  std::string slavePath;

  bool Open(const std::string& link) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      std::perror("bladerun-devsim: pseudo-terminal");
      return false;
    }
    slavePath = ::ptsname(master);
    // Hold the device side open ourselves: the port then never hangs up
    // between two openings by the program, and its settings start raw.
    slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
      std::perror("bladerun-devsim: device side");
      return false;
    }
    struct termios t;
    if (::tcgetattr(slave, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(slave, TCSANOW, &t);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    if (link.empty()) return true;
    // A new link replaces the old one in one step (rename), so a program
    // opening the port never finds it missing.
    std::string fresh = link + ".new";
    ::unlink(fresh.c_str());
    if (::symlink(slavePath.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), link.c_str()) != 0) {
      std::perror(("bladerun-devsim: link " + link).c_str());
      return false;
    }
    return true;
  }

  // Closes both sides. The link stays, pointing at a terminal that is gone,
  // as a cutter's link does when the cutter is unplugged or switched off:
  // a job for the port then waits with its message. Were the link removed,
  // the port word would fall back to its default device and the job would
  // go to whatever that is.
  void Close() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
    slave = master = -1;
  }
};

struct Options {
  std::string family;
  std::string link;
  std::string record;
  std::string summary;
  double timeout = 0;  // seconds until it gives up; 0: until stopped
  double rate = 0;  // bytes per second the device takes; 0: as fast as they come
  bool xonxoff = false;
  int buffer = 512;
  int late = 0;
  bool mute = false;
  long hangupAfter = -1;  // close the device end after this many bytes; -1: never
  bool replug = false;    // after the hang-up, come back on a new terminal under the link
  long stopReadingAfter = -1;  // read no more once this many bytes came; -1: never
  bool garble = false;         // every answer's bytes damaged
  bool half = false;           // every answer cut to its first half
  devsim::Misbehaviour how;
};

class Simulator {
 public:
  // replug makes a new device end (a new master) for --replug; -1 on failure.
  Simulator(const Options& o, devsim::DeviceModel& model, std::function<int()> replug)
      : o_(o), model_(model), replug_(std::move(replug)) {}

  int Run(int master) {
    master_ = master;
    if (!o_.record.empty()) {
      record_.open(o_.record, std::ios::binary | std::ios::trunc);
      if (!record_) {
        std::cerr << "bladerun-devsim: cannot write " << o_.record << "\n";
        return 1;
      }
    }
    const int64_t start = NowMs();
    const int64_t deadline =
        o_.timeout > 0 ? start + static_cast<int64_t>(o_.timeout * 1000) : INT64_MAX;
    int64_t last = start;
    // Bytes read from the port in one go when the device takes them slowly.
    const double chunk = o_.rate > 0 ? std::max(1.0, o_.rate / 20) : 0;
    for (;;) {
      int64_t now = NowMs();
      if (now >= deadline) return 4;
      if (o_.rate > 0) budget_ = std::min(budget_ + o_.rate * double(now - last) / 1000, chunk * 4);
      last = now;

      // Reading the port is what the device's pace limits, unless it keeps a
      // buffer of its own and tells the sender to stop (XON/XOFF).
      bool paced = o_.rate > 0 && !o_.xonxoff;
      // A jammed or paused cutter: what it has not read stays in the port,
      // and the sender's writes stall once the port's queue is full. One
      // with XON/XOFF stops working through its buffer instead: that fills
      // and holds the sender off.
      bool jammed = o_.stopReadingAfter >= 0 && received_ >= o_.stopReadingAfter;
      // A jammed device takes no more than its buffer holds: the rest waits
      // in the port (on a real line it would be lost).
      bool full = jammed && o_.xonxoff && held_.size() >= static_cast<size_t>(o_.buffer);
      bool readPort = !full && (!jammed || o_.xonxoff) && (!paced || budget_ >= chunk);
      int64_t wait = std::min<int64_t>(deadline - now, 1000);  // no overflow: now >= start
      if (paced && !readPort) wait = std::min<int64_t>(wait, int64_t((chunk - budget_) * 1000 / o_.rate) + 1);
      if (o_.xonxoff && !held_.empty() && o_.rate > 0) wait = std::min<int64_t>(wait, 50);
      if (!replies_.empty()) wait = std::min<int64_t>(wait, std::max<int64_t>(0, replies_.front().first - now));

      struct pollfd fds[2] = {{gSignalPipe[0], POLLIN, 0}, {master_, POLLIN, 0}};
      int n = readPort ? 2 : 1;
      int r = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(wait));
      if (r < 0 && errno != EINTR) return 1;
      if (fds[0].revents & POLLIN) {
        Drain();
        return 0;
      }
      if (readPort && (fds[1].revents & POLLIN)) ReadPort(paced);
      if (!hungUp_ && o_.hangupAfter >= 0 && received_ >= o_.hangupAfter) {
        // The cable pulled or the cutter switched off: the device end goes
        // away, and the sender's next write fails.
        ::close(master_);
        master_ = -1;
        if (!o_.replug) return 0;
        // Plugged in again at once: a new terminal under the same link, and
        // what it receives from now on is a new session of the device.
        hungUp_ = true;
        master_ = replug_();
        if (master_ < 0) return 1;
        held_.clear();
        replies_.clear();
        stopped_ = false;
        continue;
      }
      if (o_.xonxoff && !jammed) Consume();
      SendDueReplies();
    }
  }

  void WriteSummary() {
    if (o_.summary.empty()) {
      Summary(std::cout);
      std::cout.flush();
    } else {
      std::ofstream out(o_.summary, std::ios::trunc);
      Summary(out);
    }
  }

 private:
  void Summary(std::ostream& out) {
    model_.Summary(out);
    out << "xoff_sent " << xoffs_ << "\n";
  }

  // At the end: everything already sent is taken, whatever the pace.
  void Drain() {
    uint8_t buf[4096];
    ssize_t got;
    while ((got = ::read(master_, buf, sizeof buf)) > 0) held_.insert(held_.end(), buf, buf + got);
    std::vector<uint8_t> rest(held_.begin(), held_.end());
    held_.clear();
    if (!rest.empty()) Take(rest.data(), rest.size());
  }

  void ReadPort(bool paced) {
    uint8_t buf[4096];
    size_t want = sizeof buf;
    if (paced) want = std::min<size_t>(want, static_cast<size_t>(budget_));
    if (o_.stopReadingAfter >= 0 && !o_.xonxoff)
      want = std::min<size_t>(want, static_cast<size_t>(o_.stopReadingAfter - received_));
    if (o_.xonxoff && o_.stopReadingAfter >= 0 && received_ >= o_.stopReadingAfter)
      want = std::min(want, static_cast<size_t>(o_.buffer) - std::min(held_.size(), static_cast<size_t>(o_.buffer)));
    ssize_t got = ::read(master_, buf, want);
    if (got <= 0) return;
    if (paced) budget_ -= static_cast<double>(got);
    if (o_.xonxoff) {
      held_.insert(held_.end(), buf, buf + got);
      FlowControl();
    } else {
      Take(buf, static_cast<size_t>(got));
    }
  }

  // The device works through its own buffer at its pace.
  void Consume() {
    size_t n = held_.size();
    if (o_.rate > 0) n = std::min(n, static_cast<size_t>(budget_));
    if (o_.stopReadingAfter >= 0)
      n = std::min(n, static_cast<size_t>(std::max(0L, o_.stopReadingAfter - received_)));
    if (n == 0) return;
    if (o_.rate > 0) budget_ -= static_cast<double>(n);
    uint8_t buf[4096];
    while (n > 0) {
      size_t k = std::min(n, sizeof buf);
      std::copy(held_.begin(), held_.begin() + static_cast<long>(k), buf);
      held_.erase(held_.begin(), held_.begin() + static_cast<long>(k));
      Take(buf, k);
      n -= k;
    }
    FlowControl();
  }

  void FlowControl() {
    size_t high = static_cast<size_t>(o_.buffer) * 3 / 4, low = static_cast<size_t>(o_.buffer) / 4;
    if (!stopped_ && held_.size() >= high) {
      WriteAll(master_, &kXoff, 1);
      stopped_ = true;
      ++xoffs_;
    } else if (stopped_ && held_.size() <= low) {
      WriteAll(master_, &kXon, 1);
      stopped_ = false;
    }
  }

  void Take(const uint8_t* p, size_t n) {
    received_ += static_cast<long>(n);
    if (record_) {
      record_.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
      record_.flush();
    }
    devsim::Bytes answer = model_.Feed(p, n);
    // A noisy line: every byte damaged the same way, so that no answer is
    // one the sender waits for. A device that stops mid-answer: the first
    // half only (nothing of a one-byte answer).
    if (o_.garble)
      for (uint8_t& b : answer) b ^= 0x5A;
    if (o_.half) answer.resize(answer.size() / 2);
    if (!answer.empty() && !o_.mute) replies_.emplace_back(NowMs() + o_.late, answer);
  }

  void SendDueReplies() {
    int64_t now = NowMs();
    while (!replies_.empty() && replies_.front().first <= now) {
      WriteAll(master_, replies_.front().second.data(), replies_.front().second.size());
      replies_.pop_front();
    }
  }

  const Options& o_;
  devsim::DeviceModel& model_;
  std::function<int()> replug_;
  bool hungUp_ = false;
  int master_ = -1;
  std::ofstream record_;
  double budget_ = 0;
  std::deque<uint8_t> held_;
  bool stopped_ = false;
  int xoffs_ = 0;
  long received_ = 0;
  std::deque<std::pair<int64_t, devsim::Bytes>> replies_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"bladerun-devsim: a cutter on a pseudo-terminal, answering as a device of the "
               "chosen family would."};
  Options o;
  app.add_option("--family", o.family, "Device family: text, 7, 8 or 9")
      ->required()
      ->check(CLI::IsMember({"text", "7", "8", "9"}));
  app.add_option("--link", o.link, "Make PATH a symbolic link to the device (e.g. <windir>/dosdevices/com1)")
      ->type_name("PATH");
  app.add_option("--record", o.record, "Write every byte received to FILE")->type_name("FILE");
  app.add_option("--summary", o.summary, "Write the summary to FILE instead of stdout")->type_name("FILE");
  app.add_option("--timeout", o.timeout, "End after SECONDS (exit code 4); default: run until stopped")
      ->check(CLI::PositiveNumber);
  app.add_option("--rate", o.rate, "Take at most BYTES per second (a slow device)")->check(CLI::NonNegativeNumber);
  app.add_flag("--xonxoff", o.xonxoff, "Buffer input and hold the sender back with XON/XOFF");
  app.add_option("--buffer", o.buffer, "Size of the device's buffer with --xonxoff")->check(CLI::Range(8, 1 << 20));
  app.add_option("--bad", o.how.bad, "Answer the first N requests wrongly")->check(CLI::NonNegativeNumber);
  app.add_option("--drop", o.how.drop, "Ignore the first N requests (family 7)")->check(CLI::NonNegativeNumber);
  app.add_option("--late", o.late, "Hold every answer back for MS milliseconds")->check(CLI::NonNegativeNumber);
  app.add_flag("--mute", o.mute, "Never answer");
  app.add_option("--hangup-after", o.hangupAfter,
                 "Close the device end (hang up) once BYTES were received")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--replug", o.replug,
               "After the hang-up, come back at once on a new terminal under the same link");
  app.add_option("--stop-reading-after", o.stopReadingAfter,
                 "Take nothing more once BYTES were received (a jammed or paused cutter; "
                 "with --xonxoff its buffer fills and it holds the sender off)")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--garble", o.garble, "Damage every answer (each byte XOR 0x5A)");
  app.add_flag("--half", o.half, "Send only the first half of every answer");
  CLI11_PARSE(app, argc, argv);

  auto model = devsim::MakeModel(o.family, o.how);
  if (!model) return 2;

  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);

  DeviceEnd end;
  if (!end.Open(o.link)) return 1;
  std::cerr << "bladerun-devsim: family " << o.family << " on " << end.slavePath << "\n";

  DeviceEnd again;  // the terminal of --replug
  Simulator sim(o, *model, [&] {
    end.master = -1;  // closed by the hang-up
    if (!again.Open(o.link)) return -1;
    std::cerr << "bladerun-devsim: plugged in again on " << again.slavePath << "\n";
    return again.master;
  });
  int code = sim.Run(end.master);
  sim.WriteSummary();
  end.Close();
  again.Close();
  return code;
}
