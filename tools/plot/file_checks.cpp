/*
 * Checks files before the plot tool reads or writes them, and writes outputs whole. An input must
 * be a regular file or absent, and an output must be absent or a regular file that is none of the
 * inputs. WriteReplacing writes to a temporary file, syncs it and renames it over the target. The
 * temporary name sits in a fixed global buffer, which the stop handler unlinks before re-raising
 * the signal with its default action. RemoveTempOnStop must run before the temporary file is made,
 * and ClearTempOnStop after it is renamed or removed.
 */
#include "tools/plot/file_checks.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace plotfiles {

namespace fs = std::filesystem;

namespace {

// The temporary file a stop removes; a fixed buffer, since a signal handler
// may only call what is safe there (unlink, raise).
char gTemp[4096] = {};
// Cleared before the buffer is rewritten and set only after, so the handler never unlinks a
// half-copied name.
volatile sig_atomic_t gTempSet = 0;

void OnStop(int sig) {
  if (gTempSet) ::unlink(gTemp);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

bool InputIsRegular(const std::string& path, std::string* why) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // A missing file is the reader's to report.
  if (ec || !fs::exists(st)) return true;
  if (!fs::is_regular_file(st)) {
    *why = path + ": is no regular file (a folder, a device or a pipe)";
    return false;
  }
  return true;
}

bool OutputAllowed(const std::string& out, const std::vector<std::string>& inputs,
                   std::string* why) {
  std::error_code ec;
  const fs::file_status st = fs::status(out, ec);
  if (!fs::exists(st)) return true;
  if (!fs::is_regular_file(st)) {
    *why = out + ": is no regular file (a folder, a device or a pipe); not written";
    return false;
  }
  for (const std::string& in : inputs) {
    if (fs::equivalent(out, in, ec)) {
      *why = out + ": is the input " + in + "; not written";
      return false;
    }
  }
  return true;
}

void RemoveTempOnStop(const std::string& temp) {
  gTempSet = 0;
  // A name too long for the buffer leaves the flag clear, so a stop removes nothing; the copy
  // includes the terminating NUL.
  if (temp.size() >= sizeof gTemp) return;
  std::memcpy(gTemp, temp.c_str(), temp.size() + 1);
  gTempSet = 1;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, OnStop);
}

void ClearTempOnStop() { gTempSet = 0; }

bool WriteReplacing(const std::string& out, const std::string& bytes, std::string* why) {
  const std::string temp = out + ".part" + std::to_string(::getpid());
  RemoveTempOnStop(temp);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = out + ": cannot be written (" + std::strerror(errno) + ")";
    ClearTempOnStop();
    return false;
  }
  bool ok = true;
  int err = 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as ENOSPC, so the loop cannot spin without progress.
    if (w <= 0) ok = false, err = w < 0 ? errno : ENOSPC;
    else done += static_cast<size_t>(w);
  }
  if (ok && ::fsync(fd) != 0) ok = false, err = errno;
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && ::rename(temp.c_str(), out.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    *why = out + ": cannot be written (" + std::strerror(err) + ")";
  }
  ClearTempOnStop();
  return ok;
}

}  // namespace plotfiles
