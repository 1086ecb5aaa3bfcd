// The serial and printer-class devices of this machine, read from sysfs, and
// the dosdevices links that tie the job list's port words to them.
//
// Everything takes its roots as parameters so that tests run on a fake sysfs
// tree and a fake /dev; the tool passes "/sys" and "/dev".
#pragma once

#include <string>
#include <vector>

namespace ports {

struct Roots {
  std::string sysfs = "/sys";
  std::string dev = "/dev";
};

enum class PortKind { kUsbSerial, kModem, kUart, kUsbPrinter, kParallel, kOtherSerial };

// One device a cutter may sit behind.
struct PortInfo {
  std::string name;         // kernel name: ttyUSB0, ttyACM0, ttyS0, lp0
  std::string node;         // its device node: <dev>/ttyUSB0, <dev>/usb/lp0
  PortKind kind = PortKind::kOtherSerial;
  std::string driver;       // kernel driver of the device (ftdi_sio, cdc_acm, usblp, ...)
  std::string vendorId;     // USB ids as four hex digits, empty for non-USB devices
  std::string productId;
  std::string manufacturer; // USB strings, empty when the device gives none
  std::string product;
  std::string serial;
  std::string stableName;   // <dev>/serial/by-id/... naming the same node, or empty
  bool present = false;     // the device node exists
  bool accessible = false;  // this user may open it for reading and writing
  std::string group;        // the node's group (to join when not accessible)
};

// Serial ports (USB adapters, ACM devices, UARTs that are really there) and
// printer-class devices (USB printer class, parallel ports), sorted by kind
// and name. A ttyS entry without a UART behind it (type 0) is left out, as
// are virtual terminals and other ttys without a device.
std::vector<PortInfo> ScanPorts(const Roots& roots);

const char* KindText(PortKind kind);

// One link of <windir>/dosdevices.
struct PortLink {
  std::string portWord;  // COM1:, LPT2 (from the link's name)
  std::string path;      // the link itself
  std::string target;    // what it points at, as written
  bool dangling = false; // the target is not there
};

// The links of <windir>/dosdevices whose names are comN or lptN.
std::vector<PortLink> ReadLinks(const std::string& windir);

// The link name for a port word: "COM1:" or "com1" -> "com1", "LPT2" -> "lpt2";
// empty when the word names no serial or parallel port.
std::string LinkNameFor(const std::string& portWord);

// The name to link: the stable by-id name of the device when there is one
// (a renumbered USB adapter keeps it), else the device as given.
std::string PreferredTarget(const std::string& device, const Roots& roots);

// Makes <windir>/dosdevices/<link> point at target, replacing an existing
// link in one step. Refuses to replace anything that is not a symbolic link.
// False with *error set when it could not.
bool MakeLink(const std::string& windir, const std::string& portWord, const std::string& target,
              std::string* error);

// What to tell a user who may not open the device: the group to join and the
// command that does it. Empty when nothing is to be done.
std::string AccessHint(const PortInfo& port);

}  // namespace ports
