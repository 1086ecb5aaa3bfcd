// Files over the system's file calls. Its error codes are the DOS codes the
// messages are built on; a few are folded into the ones the messages know.
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/serial.h"
#include "platform/common/file_faults.h"
#include "platform/win32/win32.h"

namespace {
// Holds the DOS code of this thread's last failure. Only Fail and FailErrno set it, so a
// successful call leaves the previous code in place.
thread_local int lastDosError = 0;

// Returns -1 so that int-returning callers can write return Fail(e). Bool callers use the comma
// form Fail(e), false.
int Fail(DWORD error) {
  lastDosError = DosErrorFromSystem(error);
  return -1;
}
int FailErrno(int err) {
  lastDosError = DosErrorFromErrno(err);
  return -1;
}

// While it is set, each file operation first asks the hook for an errno. A nonzero errno fails the
// operation before the system is called.
FileFaultHook faultHook = nullptr;
// Maps handles to the paths they were opened with, so handle operations can pass a path to the
// hook. Entries are kept only while a hook is set, and handles opened before that reach the hook
// with an empty path.
std::map<int, std::string>& OpenPaths() {
  static std::map<int, std::string> paths;
  return paths;
}
int InjectedFault(FileOperation op, const std::string& path) { return faultHook ? faultHook(op, path) : 0; }
int InjectedFault(FileOperation op, FileHandle f) {
  if (!faultHook) return 0;
  auto it = OpenPaths().find(f);
  return faultHook(op, it == OpenPaths().end() ? std::string{} : it->second);
}

// Registers the system handle under a small number, which is the FileHandle returned. The path is
// recorded only when a hook is set.
FileHandle Opened(HANDLE h, const std::string& path) {
  const int f = AddSystemHandle(h);
  if (faultHook) OpenPaths()[f] = path;
  return f;
}

// Others may read, write, and replace or delete a file we hold open, as
// they may elsewhere: the job list is replaced while a reader has it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileHandle OpenWith(const std::string& path, DWORD access, DWORD disposition) {
  HANDLE h = ::CreateFileA(NativePath(path).c_str(), access, kShareAll, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(::GetLastError());
  return Opened(h, path);
}

}  // namespace

// Clearing the map means handles opened under an earlier hook reach the new one without a path.
void SetFileFaultHook(FileFaultHook hook) {
  faultHook = hook;
  OpenPaths().clear();
}

int LastDosError() { return lastDosError; }

FileHandle FileOpen(const std::string& path, FileAccess access) {
  if (int err = InjectedFault(FileOperation::kOpen, path)) return FailErrno(err);
  // Any access other than kFileRead or kFileWrite opens for both. OPEN_EXISTING makes a missing
  // file fail.
  const DWORD rights = access == kFileRead    ? GENERIC_READ
                       : access == kFileWrite ? GENERIC_WRITE
                                              : GENERIC_READ | GENERIC_WRITE;
  return OpenWith(path, rights, OPEN_EXISTING);
}

FileHandle FileCreate(const std::string& path) {
  if (int err = InjectedFault(FileOperation::kCreate, path)) return FailErrno(err);
  // CREATE_ALWAYS cuts an existing file to zero length.
  return OpenWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
}

// Loops until n bytes are read, the data ends, or an error comes. A short count means the end was
// reached. For example, with n = 10 and a pipe that gives 4 bytes and then breaks, the result is
// 4. An error after some bytes were read returns those bytes, and lastDosError is not set.
int FileRead(FileHandle f, void* data, int n) {
  // A negative count is refused as EINVAL. A count of zero returns 0 without reading.
  if (n < 0) return FailErrno(EINVAL);
  if (int err = InjectedFault(FileOperation::kRead, f)) return FailErrno(err);
  HANDLE h = SystemHandle(f);
  if (h == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  char* p = static_cast<char*>(data);
  int done = 0;
  while (done < n) {
    DWORD got = 0;
    if (!::ReadFile(h, p + done, static_cast<DWORD>(n - done), &got, nullptr)) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;  // the writer is gone: the end
      return done > 0 ? done : Fail(e);
    }
    if (got == 0) break;
    done += static_cast<int>(got);
  }
  return done;
}

// Writes until all n bytes are taken, returning the count written. A failure after some bytes
// returns that partial count rather than -1.
int FileWrite(FileHandle f, const void* data, int n) {
  if (n < 0) return FailErrno(EINVAL);
  if (int err = InjectedFault(FileOperation::kWrite, f)) return FailErrno(err);
  HANDLE h = SystemHandle(f);
  if (h == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  const char* p = static_cast<const char*>(data);
  int done = 0;
  while (done < n) {
    DWORD put = 0;
    if (!::WriteFile(h, p + done, static_cast<DWORD>(n - done), &put, nullptr)) {
      const DWORD e = ::GetLastError();
      return done > 0 ? done : Fail(e);
    }
    if (put == 0) break;  // a device that takes nothing (a printer off line)
    done += static_cast<int>(put);
  }
  return done;
}

// Returns the new absolute position, or -1 on failure. The offset may be negative when counted
// from the current position or the end.
int64_t FileSeek(FileHandle f, int64_t offset, FileSeekOrigin origin) {
  if (int err = InjectedFault(FileOperation::kSeek, f)) return FailErrno(err);
  HANDLE h = SystemHandle(f);
  if (h == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  const DWORD method = origin == kSeekSet ? FILE_BEGIN : origin == kSeekCur ? FILE_CURRENT : FILE_END;
  if (!::SetFilePointerEx(h, distance, &position, method)) return Fail(::GetLastError());
  return position.QuadPart;
}

bool FileFlush(FileHandle f) {
  if (int err = InjectedFault(FileOperation::kFlush, f)) return FailErrno(err), false;
  HANDLE h = SystemHandle(f);
  if (h == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE), false;
  if (!::FlushFileBuffers(h)) {
    // Devices (a parallel port, a console) have nothing to flush.
    const DWORD e = ::GetLastError();
    if (e != ERROR_INVALID_FUNCTION && e != ERROR_INVALID_HANDLE && e != ERROR_NOT_SUPPORTED)
      return Fail(e), false;
  }
  return true;
}

// The hook's fault is fetched first, but the handle is still taken and closed. A simulated close
// failure therefore leaves nothing open and is reported only after the real close succeeds.
int FileClose(FileHandle f) {
  const int injected = InjectedFault(FileOperation::kClose, f);
  if (faultHook) OpenPaths().erase(f);
  HANDLE h = TakeSystemHandle(f);
  if (h == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  if (!::CloseHandle(h)) return Fail(::GetLastError());
  if (injected) return FailErrno(injected);
  return 0;
}

bool FileDelete(const std::string& path) {
  if (int err = InjectedFault(FileOperation::kDelete, path)) return FailErrno(err), false;
  if (!::DeleteFileA(NativePath(path).c_str())) return Fail(::GetLastError()), false;
  return true;
}

// MOVEFILE_REPLACE_EXISTING replaces a file already at the destination. Write-through returns only
// once the move is on the disk.
bool FileRename(const std::string& from, const std::string& to) {
  if (int err = InjectedFault(FileOperation::kRename, from)) return FailErrno(err), false;
  if (!::MoveFileExA(NativePath(from).c_str(), NativePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Fail(::GetLastError()), false;
  return true;
}

// A rename made with write-through is on the disk when it returns.
bool FlushDirectory(const std::string& dir) {
  // Only an injected fault can make this fail.
  if (int err = InjectedFault(FileOperation::kFlush, dir)) return FailErrno(err), false;
  return true;
}

// A directory counts as not existing.
bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(NativePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A name with a slash, backslash or drive colon is checked exactly as given. A bare name is tried
// in the program's directory, then the current directory, then the Windows directory, then each
// PATH entry in order, and the first hit wins.
std::string SearchFile(const std::string& name) {
  if (name.empty()) return {};
  if (name.find_first_of("/\\:") != std::string::npos) return FileExists(name) ? name : std::string{};
  std::vector<std::string> dirs;
  dirs.push_back(DirectoryOf(ProgramPath()));
  char cwd[MAX_PATH * 2];
  DWORD n = ::GetCurrentDirectoryA(sizeof cwd, cwd);
  // A buffer that is too small makes the call return the size it needs, which is at least the
  // buffer's size, so such a result is skipped.
  if (n > 0 && n < sizeof cwd) dirs.push_back(PortablePath(std::string(cwd, n)) + "/");
  const std::string win = WindowsDirectory();
  if (!win.empty()) dirs.push_back(win + "/");
  if (const char* path = std::getenv("PATH")) {
    std::stringstream ss(path);
    std::string d;
    while (std::getline(ss, d, ';'))
      if (!d.empty()) dirs.push_back(PortablePath(d) + "/");
  }
  for (const auto& d : dirs) {
    if (d.empty()) continue;
    std::string p = d + name;
    if (FileExists(p)) return p;
  }
  return {};
}

// OPEN_ALWAYS creates the lock file if it is missing. The whole range is locked exclusively, and
// without LOCKFILE_FAIL_IMMEDIATELY the call waits for any other holder. The result is a handle
// number, or -1 after the file is closed again.
int AcquireFileLock(const std::string& lockPath) {
  HANDLE h = ::CreateFileA(NativePath(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(::GetLastError());
  OVERLAPPED at{};
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at)) {
    const DWORD e = ::GetLastError();
    ::CloseHandle(h);
    return Fail(e);
  }
  return AddSystemHandle(h);
}

void ReleaseFileLock(int lock) {
  HANDLE h = TakeSystemHandle(lock);
  // An unknown lock number is ignored. Otherwise the same whole range is unlocked before closing.
  if (h == INVALID_HANDLE_VALUE) return;
  OVERLAPPED at{};
  ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
  ::CloseHandle(h);
}

PortPath LocateParallelPort(const std::string& portName) {
  PortPath where;
  where.device = ResolveParallelPort(portName);
  return where;
}

// ---- guarded creation, moves and checks ----

FileHandle FileCreateNew(const std::string& path) {
  if (int err = InjectedFault(FileOperation::kCreate, path)) return FailErrno(err);
  // CREATE_NEW fails on any existing name, a link included: nothing is followed.
  return OpenWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
}

// Missing paths, directories, reparse points and devices all give false.
bool IsRegularFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(NativePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

// Links are rare here and the system resolves them itself: the path stands.
std::string ResolveLinks(const std::string& path) { return path; }

// A new file takes its folder's inherited access rights, as the old one did.
bool CopyOwnerAndMode(const std::string& /*model*/, FileHandle /*f*/) { return true; }

// Unlike FileRename, an existing destination makes this fail. MOVEFILE_COPY_ALLOWED lets the move
// cross volumes by copying and then deleting.
bool FileMoveNew(const std::string& from, const std::string& to) {
  if (int err = InjectedFault(FileOperation::kRename, from)) return FailErrno(err), false;
  if (!::MoveFileExA(NativePath(from).c_str(), NativePath(to).c_str(),
                     MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
    return Fail(::GetLastError()), false;
  return true;
}

bool MakeDirectory(const std::string& path) {
  if (::CreateDirectoryA(NativePath(path).c_str(), nullptr)) return true;
  const DWORD e = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesA(NativePath(path).c_str());
  // An existing directory counts as success, while a file of that name still fails with
  // ERROR_ALREADY_EXISTS.
  if (e == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return true;
  return Fail(e), false;
}

// Two paths name the same file when their volume serial numbers and file indexes match. If either
// cannot be opened, the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
  auto identity = [](const std::string& p, BY_HANDLE_FILE_INFORMATION* info) {
    // Zero access only queries the file, and FILE_FLAG_BACKUP_SEMANTICS lets directories be opened
    // as well.
    HANDLE h = ::CreateFileA(NativePath(p).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(h, info) != 0;
    ::CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  return identity(a, &ia) && identity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}
