// Port names of the job list (COM1:, LPT1) resolved to device paths: a link
// the user made in <windir>/dosdevices/ is the port, even when what it names
// is not there (an unplugged adapter, a cutter switched off); only a name
// without a link falls back on the system's usual device.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/serial.h"

namespace {

// "<prefix>n" with an optional trailing colon: its link and its default
// device. Other names come back as the device itself.
PortPath LocateDosDevice(const std::string& portName, const char* prefix, const char* link,
                         const char* fallback) {
  PortPath where;
  where.device = portName;
  std::string k = portName;
  while (!k.empty() && k.back() == ':') k.pop_back();
  for (auto& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (k.size() < 4 || k.size() > 9 || k.compare(0, 3, prefix) != 0) return where;
  int n = 0;
  for (size_t i = 3; i < k.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(k[i]))) return where;
    n = n * 10 + (k[i] - '0');
  }
  std::string linked = WindowsDirectory() + "/dosdevices/" + link + std::to_string(n);
  struct stat st;
  // lstat: a link is there even when its target is not.
  if (::lstat(linked.c_str(), &st) == 0) {
    where.device = linked;
    where.link = linked;
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t got = ::readlink(linked.c_str(), target, sizeof target - 1);
      if (got > 0) where.target.assign(target, static_cast<size_t>(got));
    }
    where.missing = ::stat(linked.c_str(), &st) != 0;
  } else {
    where.device = fallback + std::to_string(n > 0 ? n - 1 : 0);
  }
  if (!where.missing && ::stat(where.device.c_str(), &st) == 0) {
    if (const struct group* g = ::getgrgid(st.st_gid)) where.group = g->gr_name;
  }
  return where;
}

}  // namespace

PortPath LocateSerialPort(const std::string& portName) {
  return LocateDosDevice(portName, "COM", "com", "/dev/ttyS");
}

PortPath LocateParallelPort(const std::string& portName) {
  return LocateDosDevice(portName, "LPT", "lpt", "/dev/lp");
}

std::string ResolveSerialPort(const std::string& portName) {
  return LocateSerialPort(portName).device;
}

std::string ResolveParallelPort(const std::string& portName) {
  return LocateParallelPort(portName).device;
}
