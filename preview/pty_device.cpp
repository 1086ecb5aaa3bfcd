/*
 * Plays a cutter on a pseudo-terminal: Start builds the device model, opens the master and a raw
 * slave, links the slave's path and starts Serve on a thread; Serve keeps what the program writes
 * and writes the model's answers back; Stop ends the thread, drains the master and returns every
 * byte kept.
 */
#include "preview/pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/devsim/models.h"

namespace preview {

PtyDevice::PtyDevice() = default;

PtyDevice::~PtyDevice() { Stop(); }

bool PtyDevice::Start(const std::string& family, const std::string& link, std::string* error) {
  model_ = devsim::MakeModel(family, devsim::Misbehaviour{});
  if (!model_) {
    *error = "no device model for family " + family;
    return false;
  }
  // grantpt and unlockpt must succeed before the slave can be opened; on an early return the
  // descriptors stay set, and Stop, run by the destructor, closes them.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    *error = std::string("pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const std::string slavePath = ::ptsname(master_);
  // The device side stays open here too, raw: the port never hangs up
  // between the program's openings.
  slave_ = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    *error = slavePath + ": " + std::strerror(errno);
    return false;
  }
  struct termios t;
  if (::tcgetattr(slave_, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (::symlink(slavePath.c_str(), link.c_str()) != 0) {
    *error = link + ": " + std::strerror(errno);
    return false;
  }
  // Set only once symlink succeeds, so Stop never unlinks a path this object did not make.
  link_ = link;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void PtyDevice::Serve() {
  uint8_t buffer[4096];
  while (!stop_.load()) {
    struct pollfd p = {master_, POLLIN, 0};
    // The 20 ms timeout lets the loop see stop_ soon after Stop sets it.
    if (::poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    const devsim::Bytes answer = model_->Feed(buffer, static_cast<size_t>(n));
    // Writes the whole answer: EAGAIN waits up to 20 ms for room, EINTR retries, any other error
    // drops the rest.
    for (size_t done = 0; done < answer.size();) {
      const ssize_t w = ::write(master_, answer.data() + done, answer.size() - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
      } else if (errno == EAGAIN) {
        struct pollfd out = {master_, POLLOUT, 0};
        ::poll(&out, 1, 20);
      } else if (errno != EINTR) {
        break;
      }
      if (stop_.load()) break;
    }
  }
}

std::string PtyDevice::Stop() {
  if (thread_.joinable()) {
    stop_.store(true);
    thread_.join();
    // What the program wrote last may still wait in the terminal.
    uint8_t buffer[4096];
    // The master is non-blocking, so this ends once nothing is left; the thread is joined, so no
    // lock is needed.
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
      received_.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  if (!link_.empty()) ::unlink(link_.c_str());
  link_.clear();
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  // Reset so a second Stop, as from the destructor after an explicit one, closes nothing twice.
  slave_ = master_ = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

}  // namespace preview
