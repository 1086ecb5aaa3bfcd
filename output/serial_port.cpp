// The serial port layer: thin wrappers over the platform's port primitives,
// the message-pumping wait, and the settings rules of the cutting module.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "numbers/numbers.h"
#include "output/output.h"
#include "output/output_internal.h"
#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/api/profile.h"
#include "platform/api/resources.h"
#include "platform/api/ui.h"
#include "records/text_field.h"

namespace {

constexpr int kSystemErrorTextMax = 220;
constexpr int kStringInvalidHandle = 304;
constexpr int kPortsValueSize = 31;  // 30 characters and the terminator
constexpr const char* kDefaultPortSettings = "9600,n,8,2,p";

// A write that makes no progress for this long counts as refused; the caller
// retries. Short enough that a cancel is seen promptly.
constexpr int kWriteStallMs = 1000;
// Longest single sleep while waiting for input, so that a cancel set from an
// event the host cannot wake us for is still seen promptly.
constexpr uint32_t kInputPollSliceMs = 100;
// Floor of the drain poll at close: a retryWait of 0 (option GB) would
// otherwise poll the port without pause.
constexpr int kMinDrainPollMs = 10;

struct KnownRate {
  const char* text;
  int value;
};
// Searched in this order; the first match wins.
constexpr KnownRate kKnownRates[] = {
    {"300,", 300},     {"1200,", 1200},   {"2400,", 2400},     {"4800,", 4800},
    {"9600,", 9600},   {"19200,", 19200}, {"38400,", 38400},   {"57600,", 56000},
    {"115200,", 128000}, {"230400,", 256000},
};

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A hard read or write error on the job's port (not a full or empty queue):
// the device end went away and no retry can help.
void NoteLinkError(int handle) {
  if (gRecords && gRecords->port->commHandle == handle) gRecords->port->linkError = SerialLastError();
}

void ShowSetCommStateError() {
  ShowMessageBox(nullptr, "Fehler bei SetCommState", "bladerun:", kMbOk);
}

// A value in [ports] that names no speed the port knows, or is no settings
// text at all: the port is not run on settings the user never chose.
void ShowUnusableSettings(const std::string& port, const std::string& value) {
  std::string text = "The settings of " + port + " in section [ports] of " + WindowsDirectory() +
                     "/win.ini cannot be used: " + port + "=" + value +
                     ". Nothing was sent; the job stays in the list.";
  ShowMessageBox(gRecords ? gRecords->app->ownerWindow : nullptr, text.c_str(), "Cutter",
                 kMbOk | kMbIconExclamation);
  std::string hint = "Write them as speed,parity,data bits,stop bits[,x|p], for example " + port +
                     "=9600,n,8,2,p (speeds 300 to 230400).";
  ShowHint(hint.c_str());
}

}  // namespace

// ---- shared helpers ----

namespace out {

uint32_t ReceivedCount(int handle) {
  SerialQueueCounts c{};
  if (!SerialStatus(handle, &c)) return 0;
  return c.inQueue;
}

int WaitForInput(int handle, uint32_t boundMs) {
  uint32_t start = TickCount();
  for (;;) {
    if (ReceivedCount(handle) > 0) return 1;
    PumpMessage();
    if (Cancelled()) return -1;
    uint32_t elapsed = TickCount() - start;
    if (elapsed >= boundMs) return 0;
    WaitForEvent(std::min(boundMs - elapsed, kInputPollSliceMs), handle);
  }
}

void ShowStringBox(unsigned textId, unsigned captionId) {
  AppRecord& app = *G().app;
  LoadResourceString(app.resourceLibrary, textId, app.messageText, 128);
  LoadResourceString(app.resourceLibrary, captionId, app.messageCaption, 128);
  ShowMessageBox(app.ownerWindow, app.messageText, app.messageCaption, kMbIconExclamation);
}

int SpeedNumber(bool fromFF) {
  const JobRecord& job = *G().job;
  long n = 0;
  if (fromFF) {
    char text[sizeof job.settings.ffText + 1] = {};
    std::memcpy(text, job.settings.ffText, sizeof job.settings.ffText);
    n = LeadingNumber(text);
  } else if (job.header) {
    char text[hdr::init1b.size + 1] = {};
    std::memcpy(text, job.header->init1b(), hdr::init1b.size);
    n = LeadingNumber(text);
  }
  return static_cast<int>(static_cast<unsigned long>(n) & 0xFF);
}

int ApplyHandshakeSettings(uint8_t stopBits) {
  int handle = G().port->commHandle;
  SerialSettings s{};
  SerialGetSettings(handle, &s);
  s.baudRate = 9600;
  s.byteSize = 8;
  s.parity = kParityEven;
  s.stopBits = stopBits;
  // The frames are binary both ways: the terminal's own XON/XOFF handling
  // would swallow 0x11/0x13 bytes of the replies.
  s.outX = false;
  s.inX = false;
  int ok = ApplySettings(handle, s);
  SerialSetEventMask(handle, kEvRxChar | kEvTxEmpty | kEvCts | kEvDsr | kEvRlsd | kEvErr | kEvPErr);
  return ok;
}

namespace {
uint64_t gBytesHanded = 0;
int64_t gUnacknowledged = 0;
}  // namespace

void AddBytesHanded(int n) {
  if (n > 0) gBytesHanded += static_cast<uint64_t>(n);
}

void SetUnacknowledged(int64_t n) { gUnacknowledged = n > 0 ? n : 0; }

int64_t Unacknowledged() { return gUnacknowledged; }
uint64_t BytesHanded() { return gBytesHanded; }

bool TellPortNotOpened(const std::string& portName, const PortPath& where, int code) {
  const std::string port = portName;
  std::string text;
  std::string hint;
  if (where.missing) {
    // The link is the port: the job goes nowhere else.
    text = port + " is linked to " + (where.target.empty() ? where.link : where.target) +
           ", which is not there. Is the cutter plugged in and switched on?";
    hint = "The link is " + where.link + ". Plug the cutter in, or point the link at its device (ln -sfn /dev/ttyUSB0 " +
           where.link + "); nothing was sent.";
  } else if (code == kDosAccessDenied) {
    text = port + " is " + where.device + ", which you may not open.";
    if (!where.group.empty() && where.group != "root")
      text += " Join the group " + where.group + " (sudo adduser $USER " + where.group +
              ") and log in again.";
    else
      text += " Ask for access to it.";
  } else {
    if (code == kDosSharingViolation)
      hint = port + " (" + where.device + ") is in use by another program; close that and try again.";
    else if (where.link.empty())
      hint = port + " is " + where.device + " (no link in " + WindowsDirectory() +
             "/dosdevices/), which cannot be opened. Link the cutter's device there, for example ln -s /dev/ttyUSB0 " +
             WindowsDirectory() + "/dosdevices/" + (port.compare(0, 3, "LPT") == 0 ? "lpt" : "com") + "1.";
    else
      hint = port + " is " + where.device + ", which cannot be opened (" + SystemErrorText(code) + ").";
    ShowHint(hint.c_str());
    return false;
  }
  ShowMessageBox(G().app->ownerWindow, text.c_str(), "Cutter", kMbOk | kMbIconExclamation);
  if (!hint.empty()) ShowHint(hint.c_str());
  return true;
}

std::string PortNameText() {
  const PortRecord& port = *G().port;
  return std::string(port.portName, strnlen(port.portName, sizeof port.portName));
}

namespace {

bool gWroteSinceOpen = false;

// Waits until the port has passed on what it holds, before it closes: while
// the driver counts bytes in its queue, and while the port holds us off (a
// cutter that sent XOFF, or a pseudo-terminal's full buffer; a
// pseudo-terminal counts nothing). A queue that shrinks is a cutter at
// work; one that stays, or a hold that lasts, ends at DEVICETIMEOUT with the
// watch's message, and the job is not done (OutputGivenUp).
void WaitPortPassedOn() {
  PortRecord& port = *G().port;
  DeviceWatch watch(DeviceWatch::kForData, TickCount());
  uint32_t least = UINT32_MAX;
  SerialQueueCounts counts{};
  // A port that shows nothing waiting right after a write is looked at once
  // more after a pause: a pseudo-terminal's far side (which no count shows)
  // may not yet have read what it holds, nor held us off.
  bool lookAgain = gWroteSinceOpen;
  for (;;) {
    if (!LinkUp() || !SerialStatus(port.commHandle, &counts)) return;
    if (counts.outQueue == 0 && !counts.held) {
      if (!lookAgain) return;
      lookAgain = false;
      WaitMs(std::max(port.retryWait, kMinDrainPollMs));
      if (Cancelled()) return;
      continue;
    }
    if (counts.outQueue < least) {
      if (least != UINT32_MAX) watch.Progress(TickCount());
      least = counts.outQueue;
    }
    PumpMessage();
    WaitMs(std::max(port.retryWait, kMinDrainPollMs));
    if (Cancelled() || !watch.Patient(TickCount())) return;
  }
}

}  // namespace

void CloseCommHandle() {
  PortRecord& port = *G().port;
  // What the driver still holds reaches the cutter before the port goes:
  // the next job, or the end of the program, must not cut it off. A stopped
  // job or a lost cutter has had its queue purged by its dialect's close;
  // a cutter that stops taking data ends the wait at DEVICETIMEOUT.
  if (port.commHandle > 0 && !Cancelled() && LinkUp()) WaitPortPassedOn();
  if (port.commHandle > 0) ClosePort(port.commHandle);
  port.commHandle = -1;
  gWroteSinceOpen = false;
}

}  // namespace out

// ---- primitives ----

int OpenSerialPort(const char* deviceName) {
  const std::string name = deviceName ? deviceName : "";
  int handle = SerialOpenDevice(name);
  if (handle < 0) {
    const int code = SerialLastError();
    if (!out::TellPortNotOpened(name, LocateSerialPort(name), code)) ShowSystemError(code);
    return -1;
  }
  return handle;
}

void ClosePort(int handle) { SerialCloseDevice(handle); }

int PurgeSerial(int handle, int selector) {
  SerialPurgeQueue(handle, selector == 0);
  return 0;
}

int ReadSerial(int handle, void* buffer, int n) {
  if (n <= 0) return 0;
  int got = SerialReadSome(handle, buffer, n);
  if (got < 0) {
    NoteLinkError(handle);
    got = 0;
  }
  return got < n ? -got : got;
}

int WriteSerial(int handle, const void* buffer, int n) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  int done = 0;
  while (done < n) {
    int r = SerialWriteSome(handle, p + done, n - done, kWriteStallMs);
    if (r < 0) NoteLinkError(handle);
    if (r <= 0) break;  // refused or failed: the caller decides whether to retry
    done += r;
    out::gWroteSinceOpen = true;
    out::AddBytesHanded(r);
    CountOutputBytes(r);
    if (done < n) {
      PumpMessage();
      if (out::Cancelled()) break;
    }
  }
  return done;
}

int SerialStatus(int handle, SerialQueueCounts* status) {
  return SerialGetQueueCounts(handle, status) ? 1 : 0;
}

int ApplySettings(int handle, const SerialSettings& settings) {
  return SerialSetSettings(handle, settings) ? 1 : 0;
}

void ShowSystemError(int code) {
  char text[kMessageTextSize] = {};
  if (code == kDosInvalidHandle) {
    LoadResourceString(gRecords ? gRecords->app->resourceLibrary : nullptr, kStringInvalidHandle,
                       text, sizeof text);
  } else {
    CopyText(text, kSystemErrorTextMax + 1, SystemErrorText(code));
  }
  ShowMessageBox(nullptr, text, "System - Error:", kMbOk);
}

void WaitMs(int ms) {
  if (out::Cancelled()) return;
  uint32_t want = ms > 0 ? static_cast<uint32_t>(ms) : 0;
  uint32_t start = TickCount();
  for (;;) {
    PumpMessage();
    uint32_t elapsed = TickCount() - start;
    if (elapsed >= want) return;
    WaitForEvent(want - elapsed);
  }
}

// ---- settings ----

int BaudFromSettings(const char* text) {
  if (!text) return 0;
  for (const KnownRate& r : kKnownRates)
    if (std::strstr(text, r.text)) return r.value;
  return 0;
}

std::string ReplaceBaud(const std::string& text, const std::string& newBaud) {
  size_t comma = text.find(',');
  if (comma == std::string::npos) return newBaud;
  return newBaud + text.substr(comma);
}

int BuildSerialSettings(const char* text, SerialSettings* out) {
  if (!text || !out) return 0;
  std::string s = text;
  // A leading device name ("COM1:") is not part of the settings.
  size_t colon = s.find(':');
  if (colon != std::string::npos && colon < s.find(',')) s = s.substr(colon + 1);

  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    size_t comma = s.find(',', from);
    fields.push_back(Trim(s.substr(from, comma == std::string::npos ? std::string::npos
                                                                    : comma - from)));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (fields.size() > 5 || !AllDigits(fields[0]) || fields[0].size() > 7) return 0;

  SerialSettings r = *out;
  r.baudRate = static_cast<uint32_t>(std::stoul(fields[0]));
  if (r.baudRate == 0) return 0;

  std::string parity = fields.size() > 1 ? fields[1] : "";
  if (parity.empty()) {
    r.parity = kParityEven;
  } else if (parity.size() == 1) {
    switch (parity[0] | 0x20) {
      case 'n': r.parity = kParityNone; break;
      case 'e': r.parity = kParityEven; break;
      case 'o': r.parity = kParityOdd; break;
      case 'm': r.parity = kParityMark; break;
      case 's': r.parity = kParitySpace; break;
      default: return 0;
    }
  } else {
    return 0;
  }

  std::string data = fields.size() > 2 ? fields[2] : "";
  if (data.empty()) {
    r.byteSize = 7;
  } else if (data.size() == 1 && data[0] >= '5' && data[0] <= '8') {
    r.byteSize = static_cast<uint8_t>(data[0] - '0');
  } else {
    return 0;
  }

  std::string stop = fields.size() > 3 ? fields[3] : "";
  if (stop.empty()) {
    r.stopBits = r.baudRate == 110 ? kTwoStopBits : kOneStopBit;
  } else if (stop == "1") {
    r.stopBits = kOneStopBit;
  } else if (stop == "1.5") {
    r.stopBits = kOne5StopBits;
  } else if (stop == "2") {
    r.stopBits = kTwoStopBits;
  } else {
    return 0;
  }

  if (fields.size() > 4 && fields[4].size() > 1) return 0;

  // No flow control until the caller asks for it.
  r.outX = r.inX = false;
  r.outxCtsFlow = r.outxDsrFlow = false;
  r.dtrControl = kDtrEnable;
  r.rtsControl = kRtsEnable;
  *out = r;
  return 1;
}

int ConfigureSerial() {
  PortRecord& port = *out::G().port;
  std::string value = ProfileGetString("win.ini", "ports", port.portName, kDefaultPortSettings,
                                       kPortsValueSize);
  std::string working = out::PortNameText() + value;

  SerialSettings& s = port.portSettings;
  // Before the first opening there is no earlier block to fall back on: start
  // from what the port holds.
  if (s.byteSize == 0) SerialGetSettings(port.commHandle, &s);

  // A speed outside the list once kept the block of the previous opening
  // (or whatever the port was left at), and a text that is no settings text
  // failed with a bare "SetCommState" box: both are told by key and value.
  // (38400 and up were once passed as nominal driver constants; the port
  // here runs at the rate the text names.)
  SerialSettings parsed = s;
  if (BaudFromSettings(value.c_str()) == 0 || !BuildSerialSettings(working.c_str(), &parsed)) {
    ShowUnusableSettings(out::PortNameText(), value);
    return 0;
  }
  s = parsed;

  if (working.find('x') != std::string::npos) {
    s.xonChar = 0x11;
    s.xoffChar = 0x13;
    s.xonLim = 100;
    s.xoffLim = 100;
    s.outX = s.inX = true;
  }
  if (working.find('p') != std::string::npos) {  // applied last: "p" wins over "x"
    s.outX = s.inX = false;
    s.outxCtsFlow = s.outxDsrFlow = true;
    s.dtrControl = kDtrEnable;
    s.rtsControl = kRtsHandshake;
  }

  if (!ApplySettings(port.commHandle, s)) {
    ShowSetCommStateError();
    return 0;
  }
  return 1;
}

int ConfigureSerialBinary() {
  PortRecord& port = *out::G().port;
  SerialSettings s{};
  std::string working = out::PortNameText() + "19200,n,8,2";
  BuildSerialSettings(working.c_str(), &s);
  ApplySettings(port.commHandle, s);
  return 1;
}
