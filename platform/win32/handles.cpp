// The int handles of the platform interface over system handles, and the
// path spelling both directions.
#include <mutex>
#include <vector>

#include "platform/win32/win32.h"

namespace {
// Handle numbers start at 3, so 0, 1 and 2 are never handed out; slot i of the table is handle i +
// 3.
constexpr int kFirstHandle = 3;
std::mutex gLock;
// The table only grows; a slot holding INVALID_HANDLE_VALUE counts as free and is reused before
// the table is extended.
std::vector<HANDLE>& Table() {
  static std::vector<HANDLE> table;
  return table;
}
}  // namespace

int AddSystemHandle(HANDLE handle) {
  std::lock_guard<std::mutex> hold(gLock);
  auto& t = Table();
  // The lowest free slot wins: after handles 3 and 4 are given out and 3 is taken back, the next
  // add returns 3 again.
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == INVALID_HANDLE_VALUE) {
      t[i] = handle;
      return static_cast<int>(i) + kFirstHandle;
    }
  t.push_back(handle);
  return static_cast<int>(t.size() - 1) + kFirstHandle;
}

HANDLE SystemHandle(int handle) {
  std::lock_guard<std::mutex> hold(gLock);
  auto& t = Table();
  const int i = handle - kFirstHandle;
  if (i < 0 || static_cast<size_t>(i) >= t.size()) return INVALID_HANDLE_VALUE;
  return t[static_cast<size_t>(i)];
}

HANDLE TakeSystemHandle(int handle) {
  std::lock_guard<std::mutex> hold(gLock);
  auto& t = Table();
  const int i = handle - kFirstHandle;
  if (i < 0 || static_cast<size_t>(i) >= t.size()) return INVALID_HANDLE_VALUE;
  HANDLE h = t[static_cast<size_t>(i)];
  // The slot is marked free but kept, so every later handle keeps its number.
  t[static_cast<size_t>(i)] = INVALID_HANDLE_VALUE;
  return h;
}

std::string NativePath(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string PortablePath(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

int DosErrorFromSystem(DWORD error) {
  switch (error) {
    case ERROR_ALREADY_EXISTS: return 0x50;  // file exists
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return 0x1d;  // write fault
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return 0x03;  // path not found
    case ERROR_BROKEN_PIPE: return 0x1e;  // read fault
    // Codes not listed pass through unchanged, so callers get the system's own number for them.
    default: return static_cast<int>(error);
  }
}
