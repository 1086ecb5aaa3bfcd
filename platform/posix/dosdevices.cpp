// Port names of the job list (COM1:, LPT1) resolved to device paths: first a
// link the user made in <windir>/dosdevices/, else the system's usual device.
#include <sys/stat.h>

#include <cctype>
#include <string>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/serial.h"

namespace {

// "<prefix>n" with an optional trailing colon -> <windir>/dosdevices/<link>n
// when that exists, else <fallback>(n-1). Other names come back unchanged.
std::string ResolveDosDevice(const std::string& portName, const char* prefix, const char* link,
                             const char* fallback) {
  std::string k = portName;
  while (!k.empty() && k.back() == ':') k.pop_back();
  for (auto& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (k.size() < 4 || k.size() > 9 || k.compare(0, 3, prefix) != 0) return portName;
  int n = 0;
  for (size_t i = 3; i < k.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(k[i]))) return portName;
    n = n * 10 + (k[i] - '0');
  }
  std::string linked = WindowsDirectory() + "/dosdevices/" + link + std::to_string(n);
  struct stat st;
  if (::stat(linked.c_str(), &st) == 0) return linked;
  return fallback + std::to_string(n > 0 ? n - 1 : 0);
}

}  // namespace

std::string ResolveSerialPort(const std::string& portName) {
  return ResolveDosDevice(portName, "COM", "com", "/dev/ttyS");
}

std::string ResolveParallelPort(const std::string& portName) {
  return ResolveDosDevice(portName, "LPT", "lpt", "/dev/lp");
}
