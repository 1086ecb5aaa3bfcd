// Files over POSIX calls, with errno mapped to DOS error codes. Used by both
// backends: the scripted one works on real files in a temporary directory,
// and may make chosen calls fail through the fault hook.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/common/backend.h"
#include "platform/common/file_faults.h"

namespace {
thread_local int lastDosError = 0;

int Fail(int err) {
  lastDosError = DosErrorFromErrno(err);
  return -1;
}

// A name that cannot be found because a directory of its path is missing is
// "path not found", as the original platform reports it; a missing last
// component alone is "file not found".
int FailAt(int err, const std::string& path) {
  if (err == ENOENT) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st;
      const std::string dir = path.substr(0, slash);
      if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        lastDosError = kDosPathNotFound;
        return -1;
      }
    }
  }
  return Fail(err);
}

// The fault hook and, while one is installed, the path of every handle it
// may be asked about.
FileFaultHook faultHook = nullptr;
std::map<int, std::string>& OpenPaths() {
  static std::map<int, std::string> paths;
  return paths;
}

int InjectedFault(FileOperation op, const std::string& path) {
  return faultHook ? faultHook(op, path) : 0;
}

int InjectedFault(FileOperation op, FileHandle f) {
  if (!faultHook) return 0;
  auto it = OpenPaths().find(f);
  return faultHook(op, it == OpenPaths().end() ? std::string{} : it->second);
}

FileHandle Opened(FileHandle fd, const std::string& path) {
  if (faultHook) OpenPaths()[fd] = path;
  return fd;
}

// Whether a read or write that a signal interrupted goes on: not once the
// user asked the program to stop, so that a device or pipe that takes or
// gives nothing (a parallel port, a pipe nobody reads) cannot hold it.
bool GoOnAfterSignal() { return errno == EINTR && !BackendStopRequested(); }

// Once the user asked the program to stop, a write waits only a moment for a
// pipe or device that takes nothing (the last command and the knife's lift
// of a stopped job): the stop must not hang on it. A regular file is always
// ready.
constexpr int kStoppingWriteWaitMs = 1000;
bool ReadyForStoppingWrite(int fd) {
  if (!BackendStopRequested()) return true;
  struct pollfd p = {fd, POLLOUT, 0};
  for (;;) {
    const int r = ::poll(&p, 1, kStoppingWriteWaitMs);
    if (r >= 0 || errno != EINTR) return r > 0;
  }
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) {
  faultHook = hook;
  OpenPaths().clear();
}

int LastDosError() { return lastDosError; }

FileHandle FileOpen(const std::string& path, FileAccess access) {
  if (int err = InjectedFault(FileOperation::kOpen, path)) return FailAt(err, path);
  int flags = access == kFileRead ? O_RDONLY : access == kFileWrite ? O_WRONLY : O_RDWR;
  // A named pipe given as a plot data or include file is opened without
  // waiting: it would otherwise hold the program until some other program
  // opened its other end. Later calls wait as usual, and a pipe without a
  // writer reads as empty. Devices (parallel ports) open as they always do.
  struct stat before;
  const bool pipe = ::stat(path.c_str(), &before) == 0 && S_ISFIFO(before.st_mode);
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | (pipe ? O_NONBLOCK : 0));
  if (fd < 0) return FailAt(errno, path);
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Fail(EISDIR);
  }
  if (pipe) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return Opened(fd, path);
}

FileHandle FileCreate(const std::string& path) {
  if (int err = InjectedFault(FileOperation::kCreate, path)) return FailAt(err, path);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return FailAt(errno, path);
  return Opened(fd, path);
}

int FileRead(FileHandle f, void* data, int n) {
  if (n < 0) return Fail(EINVAL);
  if (int err = InjectedFault(FileOperation::kRead, f)) return Fail(err);
  char* p = static_cast<char*>(data);
  int done = 0;
  while (done < n) {
    ssize_t r = ::read(f, p + done, static_cast<size_t>(n - done));
    if (r < 0) {
      if (GoOnAfterSignal()) continue;
      return done > 0 ? done : Fail(errno);
    }
    if (r == 0) break;
    done += static_cast<int>(r);
  }
  return done;
}

int FileWrite(FileHandle f, const void* data, int n) {
  if (n < 0) return Fail(EINVAL);
  if (int err = InjectedFault(FileOperation::kWrite, f)) return Fail(err);
  const char* p = static_cast<const char*>(data);
  int done = 0;
  while (done < n) {
    if (!ReadyForStoppingWrite(f)) return done > 0 ? done : Fail(EAGAIN);
    ssize_t r = ::write(f, p + done, static_cast<size_t>(n - done));
    if (r < 0) {
      if (GoOnAfterSignal()) continue;
      return done > 0 ? done : Fail(errno);
    }
    done += static_cast<int>(r);
  }
  return done;
}

int64_t FileSeek(FileHandle f, int64_t offset, FileSeekOrigin origin) {
  if (int err = InjectedFault(FileOperation::kSeek, f)) return Fail(err);
  int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCur ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(f, static_cast<off_t>(offset), whence);
  if (r < 0) return Fail(errno);
  return r;
}

bool FileFlush(FileHandle f) {
  if (int err = InjectedFault(FileOperation::kFlush, f)) return Fail(err), false;
  if (::fsync(f) != 0 && errno != EINVAL && errno != EROFS) return Fail(errno), false;
  return true;
}

int FileClose(FileHandle f) {
  if (f < 0) return Fail(EBADF);
  // An injected failure still releases the handle, as a failing close does.
  const int injected = InjectedFault(FileOperation::kClose, f);
  if (faultHook) OpenPaths().erase(f);
  if (::close(f) != 0) return Fail(errno);
  if (injected) return Fail(injected);
  return 0;
}

bool FileDelete(const std::string& path) {
  if (int err = InjectedFault(FileOperation::kDelete, path)) return FailAt(err, path), false;
  if (::unlink(path.c_str()) != 0) return FailAt(errno, path), false;
  return true;
}

bool FileRename(const std::string& from, const std::string& to) {
  if (int err = InjectedFault(FileOperation::kRename, from)) return FailAt(err, from), false;
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    // The missing directory may be the target's.
    if (err == ENOENT && ::access(from.c_str(), F_OK) == 0) return FailAt(err, to), false;
    return FailAt(err, from), false;
  }
  return true;
}

bool FlushDirectory(const std::string& dir) {
  if (int err = InjectedFault(FileOperation::kFlush, dir)) return Fail(err), false;
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailAt(errno, dir), false;
  // Some file systems cannot flush a directory; their renames are as safe as they get.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  const int err = errno;
  ::close(fd);
  if (!ok) return Fail(err), false;
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string SearchFile(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return FileExists(name) ? name : std::string{};
  std::vector<std::string> dirs;
  dirs.push_back(DirectoryOf(ProgramPath()));
  if (char* cwd = ::getcwd(nullptr, 0)) {
    dirs.push_back(std::string(cwd) + "/");
    std::free(cwd);
  }
  std::string win = WindowsDirectory();
  if (!win.empty()) dirs.push_back(win + "/");
  if (const char* path = std::getenv("PATH")) {
    std::stringstream ss(path);
    std::string d;
    while (std::getline(ss, d, ':'))
      if (!d.empty()) dirs.push_back(d + "/");
  }
  for (const auto& d : dirs) {
    if (d.empty()) continue;
    std::string p = d + name;
    if (FileExists(p)) return p;
  }
  return {};
}

int AcquireFileLock(const std::string& lockPath) {
  if (int err = InjectedFault(FileOperation::kOpen, lockPath)) return Fail(err);
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // flock needs no write access: a lock file that exists in a directory (or
  // on a file system) this user may not write to still serves.
  if (fd < 0 && (errno == EACCES || errno == EROFS))
    fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailAt(errno, lockPath);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      int e = errno;
      ::close(fd);
      return Fail(e);
    }
  }
  return fd;
}

void ReleaseFileLock(int lock) {
  if (lock < 0) return;
  ::flock(lock, LOCK_UN);
  ::close(lock);
}


FileHandle FileCreateNew(const std::string& path) {
  if (int err = InjectedFault(FileOperation::kCreate, path)) return FailAt(err, path);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return FailAt(errno, path);
  return Opened(fd, path);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ResolveLinks(const std::string& path) {
  std::string at = path;
  // A bounded walk, as the system's own: a loop of links ends it.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return at;
    std::string next(target.data(), static_cast<size_t>(n));
    if (next[0] != '/') next = DirectoryOf(at) + next;
    at = next;
  }
  return at;
}

bool CopyOwnerAndMode(const std::string& model, FileHandle f) {
  struct stat st;
  if (::stat(model.c_str(), &st) != 0) return Fail(errno), false;
  // Only root may give a file away; the group is kept where this user may.
  if (::fchown(f, st.st_uid, st.st_gid) != 0) {
    const int ignored = ::fchown(f, static_cast<uid_t>(-1), st.st_gid);
    (void)ignored;
  }
  if (::fchmod(f, st.st_mode & 07777) != 0) return Fail(errno), false;
  return true;
}

bool FileMoveNew(const std::string& from, const std::string& to) {
  if (int err = InjectedFault(FileOperation::kRename, from)) return FailAt(err, from), false;
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return true;
    const int err = errno;
    ::unlink(to.c_str());
    return FailAt(err, from), false;
  }
  if (errno != EXDEV && errno != EPERM) return FailAt(errno, to), false;
  // Another file system (or one without hard links): copy, then remove.
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return FailAt(errno, from), false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return FailAt(err, to), false;
  }
  char buf[65536];
  bool ok = true;
  int err = 0;
  for (;;) {
    ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r < 0) ok = false, err = errno;
      break;
    }
    for (ssize_t done = 0; ok && done < r;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(r - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false, err = w < 0 ? errno : ENOSPC;
      else done += w;
    }
    if (!ok) break;
  }
  if (ok && ::fsync(out) != 0 && errno != EINVAL) ok = false, err = errno;
  if (::close(out) != 0 && ok) ok = false, err = errno;
  ::close(in);
  if (!ok) {
    ::unlink(to.c_str());
    return Fail(err), false;
  }
  if (::unlink(from.c_str()) != 0) {
    err = errno;
    ::unlink(to.c_str());
    return FailAt(err, from), false;
  }
  return true;
}

bool MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno == EEXIST) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  }
  return FailAt(errno, path), false;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}
