// bladerun-ports: which serial and printer-class devices this machine has,
// whether this user may open them, and the links that tie the job list's port
// words (COM1:, LPT1) to them.
//
//   bladerun-ports [--windir DIR]                 list devices and links
//   bladerun-ports [--windir DIR] link PORT DEV    make <windir>/dosdevices/<port> point at DEV
//                                                  (its stable by-id name when it has one)
//
// --sysfs and --dev take other roots than /sys and /dev (for tests).
// Exit codes: 0 done, 1 failed, 2 usage.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/api/host.h"
#include "platform/posix/host_options.h"
#include "tools/ports/port_finder.h"

namespace {

// 2 is returned both for command-line errors and for a port word that Link cannot map.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void PrintPort(const ports::PortInfo& port) {
  // The node is padded to 14 columns so the kinds line up.
  std::printf("  %-14s %s", port.node.c_str(), ports::KindText(port.kind));
  // The product id is printed only beside a vendor id.
  if (!port.vendorId.empty())
    std::printf("  %s:%s", port.vendorId.c_str(), port.productId.c_str());
  if (!port.manufacturer.empty()) std::printf("  %s", port.manufacturer.c_str());
  if (!port.product.empty()) std::printf(" %s", port.product.c_str());
  if (!port.serial.empty()) std::printf("  serial %s", port.serial.c_str());
  if (!port.driver.empty()) std::printf("  (driver %s)", port.driver.c_str());
  std::printf("\n");
  if (!port.stableName.empty()) std::printf("      stable name: %s\n", port.stableName.c_str());
  // Exactly one of three states is shown: no node, openable, or the hint AccessHint gives for a
  // node this user cannot open.
  if (!port.present)
    std::printf("      no device node %s\n", port.node.c_str());
  else if (port.accessible)
    std::printf("      you may open it\n");
  else
    std::printf("      %s\n", ports::AccessHint(port).c_str());
}

int List(const ports::Roots& roots, const std::string& windir) {
  const auto found = ports::ScanPorts(roots);
  if (found.empty()) {
    std::printf("No serial or printer-class devices found. Is the cutter plugged in and "
                "switched on?\n");
  } else {
    std::printf("Serial and printer-class devices:\n");
    for (const auto& port : found) PrintPort(port);
  }
  const auto links = ports::ReadLinks(windir);
  std::printf("\nPort links in %s/dosdevices:\n", windir.c_str());
  // With no links, the fallback mapping is shown: COM1: is /dev/ttyS0, LPT2 is /dev/lp1.
  if (links.empty())
    std::printf("  none (COMn: is /dev/ttyS<n-1>, LPTn is /dev/lp<n-1>)\n");
  for (const auto& link : links) {
    std::printf("  %-6s -> %s", link.portWord.c_str(), link.target.c_str());
    if (link.dangling) std::printf("   NOT THERE: unplugged, switched off or renumbered?");
    std::printf("\n");
  }
  // The suggestion names the first device after ScanPorts' sort, that is the lowest kind with the
  // lowest number.
  if (!found.empty() && links.empty())
    std::printf("\nLink a port word to your cutter, e.g.: bladerun-ports link COM1: %s\n",
                found.front().node.c_str());
  return kExitDone;
}

int Link(const ports::Roots& roots, const std::string& windir, const std::string& portWord,
         const std::string& device, bool exact) {
  // --exact links the device as typed; otherwise a by-id name for it is preferred.
  const std::string target = exact ? device : ports::PreferredTarget(device, roots);
  std::string error;
  if (!ports::MakeLink(windir, portWord, target, &error)) {
    std::fprintf(stderr, "bladerun-ports: %s\n", error.c_str());
    // LinkNameFor separates the failures: a word it cannot map, such as COM0:, is a usage error
    // (2), and a filesystem failure is 1.
    return ports::LinkNameFor(portWord).empty() ? kExitUsage : kExitFailed;
  }
  std::printf("%s -> %s\n", portWord.c_str(), target.c_str());
  // The link is kept even when its target is missing; this is only a warning.
  if (!std::filesystem::exists(target))
    std::printf("warning: %s is not there now; jobs to %s fail until it is plugged in\n",
                target.c_str(), portWord.c_str());
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Serial and printer-class devices for bladerun, and the links of its port words"};
  app.name("bladerun-ports");
  std::string windir;
  ports::Roots roots;
  app.add_option("--windir", windir, "the Windows directory (default: $BLADERUN_WINDIR)");
  app.add_option("--sysfs", roots.sysfs, "sysfs root to read (default /sys)");
  app.add_option("--dev", roots.dev, "device root to read (default /dev)");
  std::string portWord, device;
  bool exact = false;
  CLI::App* link = app.add_subcommand("link", "link a port word (COM1:, LPT1) to a device");
  link->add_option("PORT", portWord, "port word, e.g. COM1: or LPT1")->required();
  link->add_option("DEVICE", device, "device, e.g. /dev/ttyUSB0")->required();
  link->add_flag("--exact", exact, "link the device as given, not its stable by-id name");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Parsing is caught here to map CLI11's results to this tool's codes: --help prints and
    // returns 0, and any other parse error returns 2.
    return app.exit(e) == 0 ? kExitDone : kExitUsage;
  }
  HostOptions options;
  options.windir = windir;
  options.batch = true;
  // Host options are set before WindowsDirectory is asked, so a --windir given here takes part in
  // the answer.
  SetHostOptions(options);
  const std::string dir = WindowsDirectory();
  // With no Windows directory, neither listing nor linking can go on.
  if (dir.empty()) {
    std::fprintf(stderr, "bladerun-ports: no Windows directory\n");
    return kExitFailed;
  }
  // The link subcommand takes precedence; with none, the devices and links are listed.
  if (link->parsed()) return Link(roots, dir, portWord, device, exact);
  return List(roots, dir);
}
