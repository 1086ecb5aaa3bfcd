// The port finder reads a fake sysfs tree shaped like the kernel's: a USB
// serial adapter, an ACM device, a real UART and a ttyS without one, a USB
// printer-class cutter, a virtual terminal; and a fake /dev with a by-id name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/process.h"
#include "tools/ports/port_finder.h"

namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders first, then writes the text with a trailing newline, so the
// type files hold "4\n" or "0\n" and the fake /dev nodes hold just "\n".
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text << "\n";
}

// Only the link's own folder is created; the target may be relative (resolved from the link's
// folder) or may not exist, because create_symlink does not check it.
void Link(const fs::path& link, const fs::path& target) {
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
}

// A USB device folder with its strings, and the interface folder below it.
fs::path UsbDevice(const fs::path& sys, const std::string& bus, const std::string& vendor,
                   const std::string& product, const std::string& maker,
                   const std::string& name, const std::string& serial) {
  // Builds the device folder under a fixed PCI path and returns its first interface, e.g. bus
  // "1-1" gives ".../1-1/1-1:1.0", so the identity strings sit one folder above what is returned.
  const fs::path dev = sys / "devices/pci0000:00/0000:00:14.0" / bus;
  Write(dev / "idVendor", vendor);
  Write(dev / "idProduct", product);
  Write(dev / "manufacturer", maker);
  Write(dev / "product", name);
  // With an empty serial no file is written, which is why the ACM port is expected to report an
  // empty serial and no stable name.
  if (!serial.empty()) Write(dev / "serial", serial);
  return dev / (bus + ":1.0");
}

// Each test gets a fresh fake tree: roots_ aims the finder at root_/sys and root_/dev, and windir_
// is only a path string that SetUp never creates.
class PortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here stops SetUp, and the test body is not run, so nothing is built relative
    // to the working directory.
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_.path();
    roots_.sysfs = (root_ / "sys").string();
    roots_.dev = (root_ / "dev").string();
    const fs::path sys = root_ / "sys", dev = root_ / "dev";
    // The driver folders exist before any driver link is made, so each driver link resolves; the
    // driver names the tests expect match these folder names.
    const fs::path drivers = sys / "bus/drivers";
    for (const char* d : {"ftdi_sio", "cdc_acm", "serial8250", "usblp"})
      fs::create_directories(drivers / d);

    // USB serial adapter: class/tty/ttyUSB0/device -> <interface>/ttyUSB0
    const fs::path ftdi =
        UsbDevice(sys, "1-1", "0403", "6001", "FTDI", "FT232R USB UART", "A10K3B7Q") / "ttyUSB0";
    // The tty folder sits inside the interface, one level deeper than the ACM case below, yet the
    // test expects the same USB strings for both depths.
    fs::create_directories(ftdi);
    Link(ftdi / "driver", drivers / "ftdi_sio");
    // Absolute target, so the class entry resolves regardless of where the temp dir lies.
    Link(sys / "class/tty/ttyUSB0/device", ftdi);
    // ACM device: the interface itself is the tty's device.
    const fs::path acm = UsbDevice(sys, "1-2", "2341", "0043", "Cutworks", "Vinyl 60", "");
    fs::create_directories(acm);
    Link(acm / "driver", drivers / "cdc_acm");
    Link(sys / "class/tty/ttyACM0/device", acm);
    // Two ttyS entries, one with a UART (type 4), one without (type 0).
    const fs::path uart = sys / "devices/platform/serial8250";
    fs::create_directories(uart);
    Link(uart / "driver", drivers / "serial8250");
    Link(sys / "class/tty/ttyS0/device", uart);
    // Only the ttyS entries get a type file; the test expects ttyS0 (type 4) listed as a UART with
    // no vendor id, and ttyS1 (type 0) left out.
    Write(sys / "class/tty/ttyS0/type", "4");
    // Both ttyS entries share one device folder, so only their type files tell them apart.
    Link(sys / "class/tty/ttyS1/device", uart);
    Write(sys / "class/tty/ttyS1/type", "0");
    // A virtual terminal has no device.
    fs::create_directories(sys / "class/tty/tty0");
    // USB printer-class cutter.
    const fs::path lp = UsbDevice(sys, "2-1", "0b4d", "110a", "Plotline", "Cutter 24", "PL0042");
    fs::create_directories(lp);
    Link(lp / "driver", drivers / "usblp");
    // The printer lives under class/usbmisc, not class/tty, and its node is expected at
    // dev/usb/lp0.
    Link(sys / "class/usbmisc/lp0/device", lp);

    // ttyS1 gets a node yet stays unlisted, and tty0 gets none; a listed port's present flag
    // follows whether its node exists (see the missing-node test).
    for (const char* node : {"ttyUSB0", "ttyACM0", "ttyS0", "ttyS1", "usb/lp0"})
      Write(dev / node, "");
    // "../../ttyUSB0" resolves from dev/serial/by-id back to dev/ttyUSB0; this is the only by-id
    // link, so only ttyUSB0 is expected to have a stable name.
    Link(dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3B7Q-if00-port0", "../../ttyUSB0");
    windir_ = (root_ / "windir").string();
  }

  proc::TempDir dir_{"bladerun-ports"};
  fs::path root_;
  ports::Roots roots_;
  std::string windir_;
};

TEST_F(PortsTest, FindsTheDevicesACutterMaySitBehind) {
  // Six class entries exist, four are expected, in the order USB serial, modem, UART, printer
  // rather than by name.
  const auto found = ports::ScanPorts(roots_);
  ASSERT_EQ(found.size(), 4u);

  EXPECT_EQ(found[0].name, "ttyUSB0");
  EXPECT_EQ(found[0].kind, ports::PortKind::kUsbSerial);
  EXPECT_EQ(found[0].node, (root_ / "dev/ttyUSB0").string());
  EXPECT_EQ(found[0].vendorId, "0403");
  EXPECT_EQ(found[0].productId, "6001");
  EXPECT_EQ(found[0].manufacturer, "FTDI");
  EXPECT_EQ(found[0].product, "FT232R USB UART");
  EXPECT_EQ(found[0].serial, "A10K3B7Q");
  EXPECT_EQ(found[0].driver, "ftdi_sio");
  EXPECT_EQ(found[0].stableName,
            (root_ / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3B7Q-if00-port0").string());
  EXPECT_TRUE(found[0].present);

  EXPECT_EQ(found[1].name, "ttyACM0");
  EXPECT_EQ(found[1].kind, ports::PortKind::kModem);
  EXPECT_EQ(found[1].vendorId, "2341");
  EXPECT_EQ(found[1].product, "Vinyl 60");
  EXPECT_EQ(found[1].serial, "");
  EXPECT_EQ(found[1].stableName, "");

  // ttyS1 has no UART behind it and tty0 no device: neither is listed.
  EXPECT_EQ(found[2].name, "ttyS0");
  EXPECT_EQ(found[2].kind, ports::PortKind::kUart);
  EXPECT_EQ(found[2].vendorId, "");
  EXPECT_EQ(found[2].driver, "serial8250");

  EXPECT_EQ(found[3].name, "lp0");
  EXPECT_EQ(found[3].kind, ports::PortKind::kUsbPrinter);
  EXPECT_EQ(found[3].node, (root_ / "dev/usb/lp0").string());
  EXPECT_EQ(found[3].manufacturer, "Plotline");
  EXPECT_EQ(found[3].driver, "usblp");
}

TEST_F(PortsTest, AMissingNodeIsReportedNotHidden) {
  // Removing the node keeps the entry (still four), marks it absent, and AccessHint gives no group
  // advice for a node that is not there.
  fs::remove(root_ / "dev/ttyACM0");
  const auto found = ports::ScanPorts(roots_);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_FALSE(found[1].present);
  EXPECT_EQ(ports::AccessHint(found[1]), "");
}

TEST(PortWords, LinkNames) {
  const struct {
    const char* word;
    const char* link;
  } cases[] = {
      {"COM1:", "com1"}, {"com1", "com1"}, {"COM12:", "com12"}, {"LPT2", "lpt2"},
      {"lpt1:", "lpt1"}, {"COM01:", "com1"}, {"COM0:", ""},     {"COM:", ""},
      {"FILE", ""},      {"COM1x", ""},      {"COM-1", ""},     {"COM1234567", ""},
      {"CONT", ""},      {"../com1", ""},
  };
  // Expected mapping: lower case, one trailing colon dropped, leading zeros dropped (COM01: gives
  // com1); number zero, no number, other words, trailing junk, signs, a seven-digit number and
  // path pieces all give "".
  for (const auto& c : cases) EXPECT_EQ(ports::LinkNameFor(c.word), c.link) << c.word;
}

TEST(PortAccess, NamesTheGroupToJoin) {
  ports::PortInfo port;
  port.node = "/dev/ttyUSB0";
  port.present = true;
  // The hint appears only for a present node the user cannot open, and names the node and its
  // group; once accessible it is empty.
  port.accessible = false;
  port.group = "dialout";
  EXPECT_EQ(ports::AccessHint(port),
            "you may not open /dev/ttyUSB0: join the group dialout (sudo usermod -aG dialout "
            "$USER, then log out and in again)");
  port.accessible = true;
  EXPECT_EQ(ports::AccessHint(port), "");
}

TEST_F(PortsTest, LinksPreferTheStableNameAndReplaceInOneStep) {
  const std::string byId =
      (root_ / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3B7Q-if00-port0").string();
  // A /dev node with a by-id link maps to that link, a by-id path maps to itself, and the ACM node
  // with none stays as given.
  EXPECT_EQ(ports::PreferredTarget((root_ / "dev/ttyUSB0").string(), roots_), byId);
  EXPECT_EQ(ports::PreferredTarget(byId, roots_), byId);
  EXPECT_EQ(ports::PreferredTarget((root_ / "dev/ttyACM0").string(), roots_),
            (root_ / "dev/ttyACM0").string());

  std::string error;
  ASSERT_TRUE(ports::MakeLink(windir_, "COM1:", byId, &error)) << error;
  // The target need not exist; ttyUSB7 is absent, and ReadLinks later reports this link as
  // dangling.
  ASSERT_TRUE(ports::MakeLink(windir_, "COM2:", (root_ / "dev/ttyUSB7").string(), &error));
  ASSERT_TRUE(ports::MakeLink(windir_, "LPT1", (root_ / "dev/usb/lp0").string(), &error));
  // Linking COM1: again replaces the link.
  ASSERT_TRUE(ports::MakeLink(windir_, "com1", (root_ / "dev/ttyACM0").string(), &error));
  // MakeLink stores the target exactly as given; only the tool run below swaps in the by-id name.
  EXPECT_EQ(fs::read_symlink(fs::path(windir_) / "dosdevices/com1"), root_ / "dev/ttyACM0");

  // Expected order is COM1:, COM2:, LPT1; COM words come back with a colon, LPT1 without.
  const auto links = ports::ReadLinks(windir_);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].portWord, "COM1:");
  EXPECT_FALSE(links[0].dangling);
  EXPECT_EQ(links[1].portWord, "COM2:");
  EXPECT_TRUE(links[1].dangling);
  EXPECT_EQ(links[1].target, (root_ / "dev/ttyUSB7").string());
  EXPECT_EQ(links[2].portWord, "LPT1");
  EXPECT_FALSE(links[2].dangling);
  // No leftover temporary links.
  size_t entries = 0;
  // Exactly three entries shows that replacing com1 left no temporary entry behind.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(windir_) / "dosdevices"))
    ++entries;
  EXPECT_EQ(entries, 3u);
}

TEST_F(PortsTest, RefusesWhatIsNoPortWordOrNoLink) {
  std::string error;
  EXPECT_FALSE(ports::MakeLink(windir_, "FILE", "/dev/null", &error));
  EXPECT_NE(error.find("no port word"), std::string::npos) << error;
  // A regular file where a link would go must be refused and kept unchanged, as the read-back
  // below checks.
  Write(fs::path(windir_) / "dosdevices/com3", "a user's file");
  EXPECT_FALSE(ports::MakeLink(windir_, "COM3:", "/dev/null", &error));
  EXPECT_NE(error.find("not a link"), std::string::npos) << error;
  std::ifstream kept(fs::path(windir_) / "dosdevices/com3");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "a user's file");
}

TEST_F(PortsTest, ToolListsDevicesAndLinksAndMakesLinks) {
  const std::string tool = proc::BuildDir() + "/bladerun-ports";
  // The tool run needs the built binary, so the test is skipped rather than failed when it is
  // absent.
  if (!fs::exists(tool)) GTEST_SKIP() << "bladerun-ports not built";
  // proc::Run writes the tool's output to base + ".out", read back after each run.
  const std::string base = (root_ / "run").string();
  const std::vector<std::string> common = {tool, "--sysfs", roots_.sysfs, "--dev", roots_.dev,
                                           "--windir", windir_};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = common;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // Without --exact the tool links COM1: to the by-id name, not to dev/ttyUSB0.
  ASSERT_EQ(proc::Run(with({"link", "COM1:", (root_ / "dev/ttyUSB0").string()}), base), 0);
  EXPECT_EQ(proc::ReadWhole(base + ".out"),
            "COM1: -> " +
                (root_ / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3B7Q-if00-port0").string() +
                "\n");
  // With --exact a missing node still gives exit 0, plus a warning in the output.
  ASSERT_EQ(proc::Run(with({"link", "COM2:", (root_ / "dev/ttyUSB9").string(), "--exact"}), base),
            0);
  EXPECT_NE(proc::ReadWhole(base + ".out").find("is not there now"), std::string::npos);
  // PRN is no port word, so the tool exits with 2.
  EXPECT_EQ(proc::Run(with({"link", "PRN", "/dev/null"}), base), 2);

  // With no subcommand the tool lists devices and existing links.
  ASSERT_EQ(proc::Run(common, base), 0);
  const std::string out = proc::ReadWhole(base + ".out");
  EXPECT_NE(out.find("USB serial adapter  0403:6001  FTDI FT232R USB UART  serial A10K3B7Q"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("stable name: " + roots_.dev + "/serial/by-id/"), std::string::npos) << out;
  EXPECT_NE(out.find("USB printer-class device"), std::string::npos) << out;
  EXPECT_EQ(out.find("ttyS1"), std::string::npos) << out;
  EXPECT_NE(out.find("COM1:  -> " + roots_.dev + "/serial/by-id/"), std::string::npos) << out;
  // Searching for NOT THERE from the COM2: position ties the marker to that link's line or a later
  // one.
  const size_t com2 = out.find("COM2:  -> ");
  ASSERT_NE(com2, std::string::npos) << out;
  EXPECT_NE(out.find("NOT THERE", com2), std::string::npos) << out;
}

}  // namespace
