// Port names: "COMn" and "LPTn" (with or without their colon, any case)
// are the system's devices \\.\COMn and \\.\LPTn, so that ports above 9
// open too; other names are paths. Plain text work, shared with the
// scripted backend of the Windows unit tests.
#include <string>

#include "platform/api/files.h"
#include "platform/api/serial.h"

namespace {

std::string SystemDevice(const std::string& portName, const char* prefix) {
  std::string k = portName;
  while (!k.empty() && k.back() == ':') k.pop_back();
  for (auto& c : k) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (k.size() < 4 || k.size() > 9 || k.compare(0, 3, prefix) != 0) return portName;
  for (size_t i = 3; i < k.size(); ++i)
    if (k[i] < '0' || k[i] > '9') return portName;
  return "\\\\.\\" + k;
}

}  // namespace

std::string ResolveSerialPort(const std::string& portName) { return SystemDevice(portName, "COM"); }

std::string ResolveParallelPort(const std::string& portName) { return SystemDevice(portName, "LPT"); }

// The system's own port names have no links: the name is the device.
PortPath LocateSerialPort(const std::string& portName) {
  PortPath where;
  where.device = ResolveSerialPort(portName);
  return where;
}
