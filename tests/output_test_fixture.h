// The fixture of the output channel's tests: a fresh scripted world with the
// resource library loaded, a job header, a serial output buffer as the job loop
// makes it, and a scripted device under COM1:.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dialects/dialect.h"
#include "output/handshake_steps.h"
#include "output/output.h"
#include "platform/api/messages.h"
#include "platform/api/resources.h"
#include "platform/fake/fake_serial.h"
#include "tests/support/core_fixture.h"

class OutputTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    fake::ClearSerialDevices();
    library_ = LoadResourceLibrary("BLADERUN.DLX");
    ASSERT_NE(library_, nullptr) << "BLADERUN.DLX is built beside the tests";
    app().resourceLibrary = library_;
    // cutter.ini beside the program lies in the test's own directory.
    std::string programDir = fake::WindowsDir() + "/program";
    std::error_code ignored;
    std::filesystem::create_directory(programDir, ignored);
    fake::SetProgramPath(programDir + "/bladerun");
    job().header = new HeaderBlock{};
    SetPortName("COM1:");
    port().portMode = kPortModeCom;
    MakeSerialBuffer();
    device_ = &fake::AddSerialDevice("COM1:");
  }
  void TearDown() override {
    fake::ClearSerialDevices();
    FreeResourceLibrary(library_);
    CoreTest::TearDown();
  }


 public:  // also for the lambdas of case tables
  JobRecord& job() { return *gRecords->job; }
  AppRecord& app() { return *gRecords->app; }
  PortRecord& port() { return *gRecords->port; }
  HandshakeRecord& hs() { return *gRecords->handshake; }
  RgRecord& rg() { return *gRecords->rg; }
  fake::SerialDevice& dev() { return *device_; }

  void SetPortName(const char* name) {
    std::memset(port().portName, 0, sizeof port().portName);
    std::strncpy(port().portName, name, sizeof port().portName - 1);
  }
  // As the job loop does at "COM": bufferSize + 100 zero bytes.
  void MakeSerialBuffer() {
    port().buffer.assign(static_cast<size_t>(port().bufferSize) + 100, '\0');
    port().bufferCount = 0;
  }
  void SetLine(const std::string& text) {
    std::memset(port().lineBuffer, 0, sizeof port().lineBuffer);
    std::memcpy(port().lineBuffer, text.data(), std::min(text.size(), sizeof port().lineBuffer));
  }
  std::string String(unsigned id) {
    char buf[600] = {};
    LoadResourceString(library_, id, buf, sizeof buf);
    return buf;
  }
  // Sets the job's speed number (the header's second initialisation text).
  void SetSpeedText(const char* text) {
    std::strncpy(job().header->text(hdr::init1b), text, hdr::init1b.size - 1);
  }
  // Opens COM1: for the given family through OpenOutput.
  int OpenFamily(int family) {
    job().deviceFamily = DeviceFamilyFromNumber(family);
    return OpenOutput();
  }
  // A window that counts the busy ticks (command 333) sent to ownerWindow.
  int* WatchBusyTicks() {
    static int ticks;
    ticks = 0;
    RegisterWindowClass("OutputTestOwner", [](WindowHandle, uint32_t msg, uintptr_t w,
                                              intptr_t) -> intptr_t {
      if (msg == kMsgCommand && w == 333) ++ticks;
      return 0;
    });
    app().ownerWindow = CreateHiddenWindow("OutputTestOwner", "owner");
    return &ticks;
  }
  // Sets cancelJob when the virtual clock reaches tick.
  void CancelAt(uint32_t tick) {
    fake::At(tick, [] { gRecords->app->cancelJob = 1; });
  }

 private:
  ModuleHandle library_ = nullptr;
  fake::SerialDevice* device_ = nullptr;
};
