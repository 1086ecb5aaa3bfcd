// Fixture of the move generation and device start tests: a job header with
// a plain text dialect (PU/PD, "," and ";"), output into a file that the
// test reads back, and the scripted device under COM1: for the serial cases.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "engine/device_start.h"
#include "engine/moves.h"
#include "platform/api/files.h"
#include "plotdata/plotdata.h"
#include "tests/output_test_fixture.h"

class MovesTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    SetText(hdr::penUp, "PU");
    SetText(hdr::penDown, "PD");
    SetText(hdr::separator, ",");
    SetText(hdr::terminator, ";");
    job().deviceScale = 1.0;
    job().deviceFamily = kFamilyText;
    UseFile();
  }
  void TearDown() override {
    if (port().fileHandle > 0) FileClose(port().fileHandle);
    port().fileHandle = -1;
    OutputTest::TearDown();
  }

 public:
  void SetText(hdr::Text field, const std::string& text) {
    char* p = job().header->text(field);
    std::memset(p, 0, field.size);
    std::memcpy(p, text.data(), std::min(text.size(), field.size - 1));
  }
  // Output into a fresh file.
  void UseFile() {
    if (port().fileHandle > 0) FileClose(port().fileHandle);
    path_ = fake::WindowsDir() + "/out.plt";
    port().portMode = kPortModeFile;
    port().fileHandle = FileCreate(path_);
    ASSERT_GT(port().fileHandle, 0);
  }
  // Output to the scripted serial device (opened as OpenOutput would).
  void UseSerial() {
    if (port().fileHandle > 0) FileClose(port().fileHandle);
    port().fileHandle = -1;
    port().portMode = kPortModeCom;
    port().commHandle = OpenSerialPort("COM1:");
    ASSERT_GT(port().commHandle, 0);
  }
  // Everything written to the file so far.
  std::string Sent() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string SerialSent() { return std::string(dev().received.begin(), dev().received.end()); }
  void Decimals(int n) { job().header->set(hdr::decimals, static_cast<int16_t>(n)); }
  void Relative(bool on) { job().header->set(hdr::relative, static_cast<int16_t>(on ? 1 : 0)); }

 private:
  std::string path_;
};

// Describes where two byte streams first differ.
inline std::string FirstDifference(const std::string& got, const std::string& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  if (i == got.size() && i == want.size()) return "";
  return "first difference at offset " + std::to_string(i) + " (got " +
         std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) + ")";
}
