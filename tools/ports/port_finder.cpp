/*
 * Finds serial and printer-class devices by walking the sysfs class folders tty, usbmisc and
 * printer under a chosen root. Each entry is paired with a node under the dev root and described
 * in a PortInfo: its driver, the USB identity from the nearest ancestor folder carrying idVendor,
 * whether the node exists and may be opened, and a by-id stable name. ScanPorts gathers all kinds,
 * then sorts by kind and by name, with numbers compared as numbers. The rest maps port words such
 * as COM1: to link names in <windir>/dosdevices, lists those links, prefers a by-id target for a
 * device, and replaces a link by renaming a fresh one over it.
 */
#include "tools/ports/port_finder.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "numbers/numbers.h"

namespace fs = std::filesystem;

namespace ports {
namespace {

// The first line of a sysfs attribute, without its line end; empty when absent.
std::string ReadAttribute(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  // getline has already dropped the newline, so only carriage returns and trailing spaces remain
  // to trim.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Where a symbolic link points, made absolute against the link's folder.
fs::path LinkTarget(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  // A link that cannot be read gives an empty path, which DescribeDevice turns into an empty
  // driver name.
  if (ec) return {};
  // A relative target is joined to the link's folder and normalised: /dev/serial/by-id/x pointing
  // at ../../ttyUSB0 gives /dev/ttyUSB0.
  if (target.is_relative()) target = link.parent_path() / target;
  return target.lexically_normal();
}

// The USB device a tty or printer hangs off: the nearest folder above the
// interface that carries idVendor. Stops at the sysfs root.
void ReadUsbAttributes(const fs::path& deviceLink, const fs::path& sysfsRoot, PortInfo* port) {
  std::error_code ec;
  // canonical resolves the class entry's device link to its place in the device tree, so climbing
  // parents walks up the bus.
  fs::path dir = fs::canonical(deviceLink, ec);
  if (ec) return;
  const fs::path root = fs::canonical(sysfsRoot, ec);
  // At most 8 levels are climbed, and the climb stops at the sysfs root or the filesystem root. A
  // sysfs root that fails to resolve is empty and so never matches.
  for (int depth = 0; depth < 8 && !dir.empty() && dir != root && dir != dir.root_path();
       ++depth, dir = dir.parent_path()) {
    // Folders without idVendor are passed over; the first one that has it supplies all five
    // attributes.
    if (!fs::exists(dir / "idVendor", ec)) continue;
    port->vendorId = ReadAttribute(dir / "idVendor");
    port->productId = ReadAttribute(dir / "idProduct");
    port->manufacturer = ReadAttribute(dir / "manufacturer");
    port->product = ReadAttribute(dir / "product");
    port->serial = ReadAttribute(dir / "serial");
    return;
  }
}

void ReadNodeAccess(PortInfo* port) {
  struct stat st;
  port->present = ::stat(port->node.c_str(), &st) == 0;
  if (!port->present) return;
  // access tests read and write together with the real user and group IDs; it runs only when stat
  // found the node.
  port->accessible = ::access(port->node.c_str(), R_OK | W_OK) == 0;
  // A group id with no entry leaves the group empty, which AccessHint treats like root.
  if (const struct group* g = ::getgrgid(st.st_gid)) port->group = g->gr_name;
}

// by-id names of the nodes found: <dev>/serial/by-id/<name> -> node.
void ReadStableNames(const Roots& roots, std::vector<PortInfo>* found) {
  std::error_code ec;
  const fs::path byId = fs::path(roots.dev) / "serial" / "by-id";
  // A missing by-id folder sets ec and the loop never runs, leaving every stableName empty.
  for (fs::directory_iterator it(byId, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const fs::path target = LinkTarget(it->path());
    // A node keeps the first by-id name met; when several point at it, the directory order decides
    // which.
    for (PortInfo& port : *found)
      if (fs::path(port.node).lexically_normal() == target && port.stableName.empty())
        port.stableName = it->path().string();
  }
}

PortInfo DescribeDevice(const fs::path& classEntry, const std::string& name, const fs::path& node,
                        PortKind kind, const Roots& roots) {
  PortInfo port;
  port.name = name;
  port.node = node.string();
  port.kind = kind;
  const fs::path device = classEntry / "device";
  port.driver = LinkTarget(device / "driver").filename().string();
  ReadUsbAttributes(device, roots.sysfs, &port);
  ReadNodeAccess(&port);
  return port;
}

void ScanTtys(const Roots& roots, std::vector<PortInfo>* found) {
  std::error_code ec;
  const fs::path cls = fs::path(roots.sysfs) / "class" / "tty";
  for (fs::directory_iterator it(cls, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Virtual terminals, pseudo-terminals and the console have no device.
    if (!fs::exists(it->path() / "device", ec)) continue;
    // Any tty with a device that matches none of the prefixes below stays kOtherSerial.
    PortKind kind = PortKind::kOtherSerial;
    if (StartsWith(name, "ttyUSB")) {
      kind = PortKind::kUsbSerial;
    } else if (StartsWith(name, "ttyACM")) {
      kind = PortKind::kModem;
    } else if (StartsWith(name, "ttyS")) {
      // The kernel makes ttyS0..3 whether or not a UART answers; type 0 is none.
      const std::string type = ReadAttribute(it->path() / "type");
      // A missing type attribute skips the port as well as type 0.
      if (type.empty() || type == "0") continue;
      kind = PortKind::kUart;
    }
    found->push_back(DescribeDevice(it->path(), name, fs::path(roots.dev) / name, kind, roots));
  }
}

void ScanPrinters(const Roots& roots, const char* className, const fs::path& nodeDir,
                  PortKind kind, std::vector<PortInfo>* found) {
  std::error_code ec;
  const fs::path cls = fs::path(roots.sysfs) / "class" / className;
  for (fs::directory_iterator it(cls, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only entries named lp... are kept; the node has the same name in nodeDir, /dev/usb/lp0 for
    // usbmisc.
    if (!StartsWith(name, "lp")) continue;
    found->push_back(DescribeDevice(it->path(), name, nodeDir / name, kind, roots));
  }
}

// "ttyUSB10" after "ttyUSB9": the number part compares as a number.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && !std::isdigit(static_cast<unsigned char>(a[i])) &&
         a[i] == b[i])
    ++i;
  const std::string pa = a.substr(0, i), pb = b.substr(0, i);
  const bool da = i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]));
  const bool db = i < b.size() && std::isdigit(static_cast<unsigned char>(b[i]));
  if (da && db) {
    const std::string na = a.substr(i), nb = b.substr(i);
    // When both continue with a digit, the shorter rest sorts first: ttyUSB9 has rest 9 and
    // ttyUSB10 has rest 10, so ttyUSB9 comes first. Equal lengths, or no digits, fall back to
    // plain string order.
    if (na.size() != nb.size()) return na.size() < nb.size();
  }
  return a < b;
}

}  // namespace

std::vector<PortInfo> ScanPorts(const Roots& roots) {
  std::vector<PortInfo> found;
  ScanTtys(roots, &found);
  ScanPrinters(roots, "usbmisc", fs::path(roots.dev) / "usb", PortKind::kUsbPrinter, &found);
  ScanPrinters(roots, "printer", fs::path(roots.dev), PortKind::kParallel, &found);
  ReadStableNames(roots, &found);
  // Ports sort first by the order of their kinds in PortKind, then by name.
  std::sort(found.begin(), found.end(), [](const PortInfo& a, const PortInfo& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return NaturalLess(a.name, b.name);
  });
  return found;
}

const char* KindText(PortKind kind) {
  switch (kind) {
    case PortKind::kUsbSerial: return "USB serial adapter";
    case PortKind::kModem: return "USB serial device (ACM)";
    case PortKind::kUart: return "serial port (UART)";
    case PortKind::kUsbPrinter: return "USB printer-class device";
    case PortKind::kParallel: return "parallel port";
    case PortKind::kOtherSerial: return "serial device";
  }
  return "device";
}

std::string LinkNameFor(const std::string& portWord) {
  std::string word = portWord;
  while (!word.empty() && word.back() == ':') word.pop_back();
  // Trailing colons are dropped and letters lowered, so COM1: becomes com1.
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string prefix;
  if (StartsWith(word, "com")) prefix = "com";
  else if (StartsWith(word, "lpt")) prefix = "lpt";
  else return {};
  const std::string digits = word.substr(3);
  // The same range the job loop takes: one to six digits, not zero.
  if (digits.empty() || digits.size() > 6) return {};
  // Digits only, one to six of them, so the value fits in int32.
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return {};
  int32_t n = 0;
  // The read must consume every digit and the value must be positive: LPT01 gives lpt1, and COM0:
  // gives an empty name.
  if (ReadInt32(digits.data(), digits.data() + digits.size(), &n) != digits.size() || n <= 0)
    return {};
  return prefix + std::to_string(n);
}

std::vector<PortLink> ReadLinks(const std::string& windir) {
  std::vector<PortLink> links;
  std::error_code ec;
  const fs::path dir = fs::path(windir) / "dosdevices";
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const std::string name = it->path().filename().string();
    const std::string linkName = LinkNameFor(name);
    // Only names already in LinkNameFor's form are listed: com1 is, while COM1 or com01 map to
    // com1 and are skipped.
    if (linkName.empty() || linkName != name) continue;
    PortLink link;
    link.path = it->path().string();
    link.target = fs::read_symlink(it->path(), ec).string();
    std::string word = linkName;
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // COM words get their colon back and LPT words do not: com3 shows as COM3:, lpt1 as LPT1.
    link.portWord = StartsWith(linkName, "com") ? word + ":" : word;
    struct stat st;
    link.dangling = ::stat(link.path.c_str(), &st) != 0;
    links.push_back(link);
  }
  std::sort(links.begin(), links.end(),
            [](const PortLink& a, const PortLink& b) { return NaturalLess(a.path, b.path); });
  return links;
}

std::string PreferredTarget(const std::string& device, const Roots& roots) {
  std::error_code ec;
  fs::path wanted = fs::path(device);
  if (wanted.is_relative()) wanted = fs::absolute(wanted, ec);
  // A device given by its stable name stays as it is.
  const fs::path byId = fs::path(roots.dev) / "serial" / "by-id";
  // A device already named inside by-id is returned exactly as given.
  if (wanted.lexically_normal().parent_path() == byId.lexically_normal()) return device;
  const fs::path node = fs::weakly_canonical(wanted, ec);
  for (fs::directory_iterator it(byId, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    std::error_code ec2;
    // ec2 keeps a failing entry from ending the scan, which tests ec.
    if (fs::weakly_canonical(it->path(), ec2) == node && !ec2) return it->path().string();
  }
  return wanted.string();
}

bool MakeLink(const std::string& windir, const std::string& portWord, const std::string& target,
              std::string* error) {
  const std::string name = LinkNameFor(portWord);
  if (name.empty()) {
    *error = "\"" + portWord + "\" is no port word: use COM1: .. COMn: or LPT1 .. LPTn";
    return false;
  }
  std::error_code ec;
  const fs::path dir = fs::path(windir) / "dosdevices";
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "cannot make " + dir.string() + ": " + ec.message();
    return false;
  }
  const fs::path link = dir / name;
  // symlink_status inspects the link itself, so a dangling link is still replaced while a regular
  // file or folder blocks it.
  const fs::file_status st = fs::symlink_status(link, ec);
  if (fs::exists(st) && !fs::is_symlink(st)) {
    *error = link.string() + " exists and is not a link; move it away first";
    return false;
  }
  // A new link beside the old one, renamed over it: never a moment without one.
  const fs::path fresh = dir / ("." + name + ".new-" + std::to_string(::getpid()));
  // A leftover from an earlier run with the same pid is removed, so create_symlink does not fail
  // on it.
  fs::remove(fresh, ec);
  fs::create_symlink(target, fresh, ec);
  if (ec) {
    *error = "cannot make a link in " + dir.string() + ": " + ec.message();
    return false;
  }
  fs::rename(fresh, link, ec);
  if (ec) {
    *error = "cannot replace " + link.string() + ": " + ec.message();
    fs::remove(fresh, ec);
    return false;
  }
  return true;
}

std::string AccessHint(const PortInfo& port) {
  // No hint for a missing or openable node; PrintPort asks only when neither holds.
  if (!port.present || port.accessible) return {};
  // An unknown or root group gives no group to join, so the hint points to the administrator
  // instead.
  if (port.group.empty() || port.group == "root")
    return "you may not open " + port.node + "; ask the administrator for access";
  return "you may not open " + port.node + ": join the group " + port.group +
         " (sudo usermod -aG " + port.group + " $USER, then log out and in again)";
}

}  // namespace ports
