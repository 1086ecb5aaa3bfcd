// Files over POSIX calls, with errno mapped to DOS error codes. Used by both
// backends: the scripted one works on real files in a temporary directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/api/files.h"
#include "platform/api/host.h"

namespace {
// Per-thread DOS code of the most recent failed call. Successful calls leave it unchanged, so
// LastDosError only has meaning right after a call has reported failure.
thread_local int lastDosError = 0;

// Records the DOS code for err and returns -1, the failure value of every int-returning call here.
// The bool calls use it with the comma operator and return false instead.
int Fail(int err) {
  lastDosError = DosErrorFromErrno(err);
  return -1;
}
}  // namespace

// ENOTDIR and ENAMETOOLONG both become path not found, and any errno not listed becomes a general
// failure.
int DosErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: return kDosPathNotFound;
    case ENAMETOOLONG: return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kDosAccessDenied;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EBADF: return kDosInvalidHandle;
    case ENOMEM: return kDosNotEnoughMemory;
    case EROFS: return kDosWriteProtect;
    case EEXIST: return kDosFileExists;
    case EBUSY:
    case ETXTBSY: return kDosSharingViolation;
    case EINVAL: return kDosInvalidParameter;
    case ENOSPC:
    case EIO: return kDosWriteFault;
    default: return kDosGeneralFailure;
  }
}

int LastDosError() { return lastDosError; }

FileHandle FileOpen(const std::string& path, FileAccess access) {
  // kFileRead opens read-only, kFileWrite write-only, and any other access read-write; O_CLOEXEC
  // keeps the descriptor out of child processes.
  int flags = access == kFileRead ? O_RDONLY : access == kFileWrite ? O_WRONLY : O_RDWR;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  struct stat st;
  // POSIX lets a directory be opened read-only, so it is rejected here and reported through EISDIR
  // as access denied.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Fail(EISDIR);
  }
  return fd;
}

FileHandle FileCreate(const std::string& path) {
  // Creates the file, or truncates an existing one to zero length, always open for reading and
  // writing; the 0666 mode is narrowed by the process umask.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(errno);
  return fd;
}

int FileRead(FileHandle f, void* data, int n) {
  if (n < 0) return Fail(EINVAL);
  char* p = static_cast<char*>(data);
  int done = 0;
  // Keeps reading until n bytes arrive or end of file. A 10-byte request on a file with 4 bytes
  // left gets 4, then a 0 read, and returns 4. Interrupted reads are retried, and an error after
  // some bytes returns the partial count without recording an error.
  while (done < n) {
    ssize_t r = ::read(f, p + done, static_cast<size_t>(n - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : Fail(errno);
    }
    if (r == 0) break;
    done += static_cast<int>(r);
  }
  return done;
}

int FileWrite(FileHandle f, const void* data, int n) {
  if (n < 0) return Fail(EINVAL);
  const char* p = static_cast<const char*>(data);
  int done = 0;
  // Loops because write may accept fewer bytes than asked; as in FileRead, an error after partial
  // progress returns the count written so far.
  while (done < n) {
    ssize_t r = ::write(f, p + done, static_cast<size_t>(n - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : Fail(errno);
    }
    done += static_cast<int>(r);
  }
  return done;
}

int64_t FileSeek(FileHandle f, int64_t offset, FileSeekOrigin origin) {
  int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCur ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(f, static_cast<off_t>(offset), whence);
  if (r < 0) return Fail(errno);
  return r;
}

bool FileFlush(FileHandle f) {
  // Descriptors that cannot be synced, where fsync reports EINVAL or EROFS, count as flushed
  // rather than failed.
  if (::fsync(f) != 0 && errno != EINVAL && errno != EROFS) return Fail(errno), false;
  return true;
}

int FileClose(FileHandle f) {
  if (f < 0) return Fail(EBADF);
  if (::close(f) != 0) return Fail(errno);
  return 0;
}

bool FileDelete(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return Fail(errno), false;
  return true;
}

bool FileRename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(errno), false;
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st;
  // A directory counts as absent, matching FileOpen's refusal of directories.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string SearchFile(const std::string& name) {
  if (name.empty()) return {};
  // A name containing a slash is taken as a path and only checked, not searched.
  if (name.find('/') != std::string::npos) return FileExists(name) ? name : std::string{};
  // Search order is the program's directory, the current directory, the Windows directory, then
  // each PATH entry, and the first existing file wins. For a program at /opt/b/bladerun, X.INI is
  // tried first as /opt/b/X.INI.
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
    // DirectoryOf gives an empty string for a program path without a slash; skipping it keeps the
    // bare name from being tested on its own.
    if (d.empty()) continue;
    std::string p = d + name;
    if (FileExists(p)) return p;
  }
  return {};
}

int AcquireFileLock(const std::string& lockPath) {
  // The lock file is created if missing and never truncated. The returned descriptor is the lock
  // handle, held until ReleaseFileLock closes it.
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(errno);
  // Blocks until the exclusive lock is granted and retries after signals. errno is saved before
  // close, which may overwrite it.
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
  // A negative handle, which a failed AcquireFileLock returns, is ignored.
  if (lock < 0) return;
  ::flock(lock, LOCK_UN);
  ::close(lock);
}

