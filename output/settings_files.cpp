// Settings kept in cutter.ini beside the program: the directory of the last
// FILE output and the byte substitution of the family 2 frame; in the Windows
// directory's cutter.ini, how long a cutter may stall.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "numbers/numbers.h"
#include "output/output.h"
#include "output/output_internal.h"
#include "platform/api/host.h"
#include "platform/api/profile.h"
#include "records/text_field.h"

namespace {

constexpr int kPathSize = 260;
constexpr int kScrambleDigits = 512;

std::array<uint8_t, 256> IdentityTable() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  return t;
}

std::array<uint8_t, 256>& Table() {
  static std::array<uint8_t, 256> table = IdentityTable();
  return table;
}

// The full path of "cutter.ini" beside the program, computed once into iniPath.
std::string IniPath() {
  AppRecord& app = *out::G().app;
  if (app.iniPath[0] == '\0') {
    std::string path = DirectoryOf(ProgramPath()) + "cutter.ini";
    if (path.size() >= sizeof app.iniPath) return path;  // too long to keep; used as it is
    std::memcpy(app.iniPath, path.c_str(), path.size() + 1);
  }
  return std::string(app.iniPath, strnlen(app.iniPath, sizeof app.iniPath));
}

}  // namespace

int ReadFilePlotPath(char* buffer) {
  if (!buffer) return 0;
  std::string value = ProfileGetString(IniPath(), "FILEPLOT", "PATH", "", kPathSize);
  return CopyText(buffer, kPathSize, value) > 0 ? 1 : 0;
}

void WriteFilePlotPath(const char* fileName) {
  if (!fileName) return;
  std::string name = fileName;
  // The directory with its trailing '/'; a name with no '/' after its first
  // character is stored as it is.
  size_t slash = name.rfind('/');
  std::string dir = slash != std::string::npos && slash > 0 ? name.substr(0, slash + 1) : name;
  ProfileWriteString(IniPath(), "FILEPLOT", "PATH", dir.c_str());
}

const uint8_t* ScrambleTable() { return Table().data(); }

// The family 2 device's own substitution is not documented to us. The
// identity is used unless the user gives the table: key "SCRAMBLE" in section
// "CUTTING" of cutter.ini beside the program, 512 hex digits (entry 0 first).
// A value that is not a permutation of the 256 byte values is not used.
int LoadScrambleTable() {
  Table() = IdentityTable();
  std::string value = ProfileGetString(IniPath(), "CUTTING", "SCRAMBLE", "", 1024);
  if (value.size() != kScrambleDigits) return 0;
  std::array<uint8_t, 256> t{};
  std::array<bool, 256> seen{};
  for (size_t i = 0; i < 256; ++i) {
    int hi = HexDigitValue(value[2 * i]);
    int lo = HexDigitValue(value[2 * i + 1]);
    if (hi < 0 || lo < 0) return 0;
    uint8_t b = static_cast<uint8_t>(hi * 16 + lo);
    if (seen[b]) return 0;
    seen[b] = true;
    t[i] = b;
  }
  Table() = t;
  return 1;
}

namespace out {

// How long a cutter may stall before its job is stopped: key "DEVICETIMEOUT"
// in section "CUTTING" of cutter.ini in the Windows directory, in seconds,
// read at every opening of a serial port. 0 waits until the user stops the
// job; a missing or negative value gives the default.
int32_t ReadDeviceTimeout() {
  constexpr int kMaxSeconds = 24 * 3600;
  int seconds = ProfileGetInt("cutter.ini", "CUTTING", "DEVICETIMEOUT", -1);
  if (seconds < 0) return kDefaultDeviceTimeoutMs;
  return static_cast<int32_t>(std::min(seconds, kMaxSeconds)) * 1000;
}

}  // namespace out
