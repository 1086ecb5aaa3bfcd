// Scripted serial devices.
#include "platform/fake/fake_serial.h"


#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/status.h"

namespace {

// Handles count up from this value and are never handed out twice, since ClearSerialDevices does
// not reset nextHandle, so a handle of a closed or replaced device stays unknown.
constexpr int kFirstHandle = 100;

// byName owns each device model; byHandle points into those models for open handles only, so its
// entries must go before a model is destroyed.
struct Ports {
  std::map<std::string, std::unique_ptr<fake::SerialDevice>> byName;
  std::map<int, fake::SerialDevice*> byHandle;
  int nextHandle = kFirstHandle;
  int lastError = 0;
};

Ports& P() {
  static Ports p;
  return p;
}

// "com1:" and "COM1" name the same device.
std::string Key(const std::string& name) {
  // Trailing colons are dropped and letters upper-cased, e.g. "com1::" becomes "COM1".
  std::string k = name;
  while (!k.empty() && k.back() == ':') k.pop_back();
  for (auto& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

// Every call on a handle except close goes through here; an unknown handle sets the invalid-handle
// code as the last error.
fake::SerialDevice* Device(int handle) {
  auto it = P().byHandle.find(handle);
  if (it == P().byHandle.end()) {
    P().lastError = kDosInvalidHandle;
    return nullptr;
  }
  return it->second;
}

}  // namespace

namespace fake {

SerialDevice& AddSerialDevice(const std::string& portName) {
  // A replaced model loses its open handles before it is freed, so they turn invalid; the new
  // model starts closed, at 9600 baud with 8-bit bytes, other settings value-initialized.
  auto& slot = P().byName[Key(portName)];
  if (slot) {
    for (auto it = P().byHandle.begin(); it != P().byHandle.end();)
      it = it->second == slot.get() ? P().byHandle.erase(it) : std::next(it);
  }
  slot = std::make_unique<SerialDevice>();
  slot->current = SerialSettings{};
  slot->current.baudRate = 9600;
  slot->current.byteSize = 8;
  return *slot;
}

SerialDevice* SerialDeviceOf(int handle) {
  auto it = P().byHandle.find(handle);
  return it == P().byHandle.end() ? nullptr : it->second;
}

void ClearSerialDevices() {
  P().byHandle.clear();
  P().byName.clear();
  P().lastError = 0;
}

std::string FakeErrorText(int code) { return "system error " + std::to_string(code); }

}  // namespace fake

// Checks run in order: dangling link, registration, scripted open error, then exclusive use; each
// failure returns -1 with its code in lastError.
int SerialOpenDevice(const std::string& deviceName) {
  // A dosdevices link in the scripted Windows directory whose target is
  // missing is the port, as on the host: the device model is not reached.
  if (LocateSerialPort(deviceName).missing) {
    P().lastError = kDosFileNotFound;
    return -1;
  }
  auto it = P().byName.find(Key(deviceName));
  if (it == P().byName.end()) {
    P().lastError = kDosFileNotFound;
    return -1;
  }
  fake::SerialDevice& d = *it->second;
  if (d.openError != 0) {
    P().lastError = d.openError;
    return -1;
  }
  if (d.open) {  // exclusive
    P().lastError = kDosAccessDenied;
    return -1;
  }
  d.open = true;
  ++d.opens;
  int h = P().nextHandle++;
  P().byHandle[h] = &d;
  return h;
}

// An unknown handle is ignored and leaves lastError as it was.
void SerialCloseDevice(int handle) {
  auto it = P().byHandle.find(handle);
  if (it == P().byHandle.end()) return;
  it->second->open = false;
  P().byHandle.erase(it);
}

bool SerialPurgeQueue(int handle, bool transmit) {
  fake::SerialDevice* d = Device(handle);
  if (!d) return false;
  // A transmit purge drops the scripted transmit-queue counts; a receive purge empties rx and then
  // delivers afterRxPurge once, so those bytes survive the purge.
  if (transmit) {
    ++d->purgesTx;
    d->outQueueScript.clear();
  } else {
    ++d->purgesRx;
    d->rx.clear();
    d->Answer(d->afterRxPurge);
    d->afterRxPurge.clear();
  }
  return true;
}

int SerialReadSome(int handle, void* data, int n) {
  fake::SerialDevice* d = Device(handle);
  if (!d) return -1;
  // Never waits: with rx empty the count is 0.
  int count = std::min<int>(n, static_cast<int>(d->rx.size()));
  auto* out = static_cast<uint8_t*>(data);
  for (int i = 0; i < count; ++i) {
    out[i] = d->rx.front();
    d->rx.pop_front();
  }
  return count;
}

// Counted for the progress of a job (platform/api/status.h).
static uint64_t gSerialBytesWritten = 0;
uint64_t SerialBytesWritten() { return gSerialBytesWritten; }

int SerialWriteSome(int handle, const void* data, int n, int /*waitMs*/) {
  fake::SerialDevice* d = Device(handle);
  if (!d) return -1;
  // A positive refuseWrites counts down once per refused write; a negative one stays and refuses
  // every write. Refused writes leave received, writes and the byte count untouched.
  if (d->refuseWrites != 0) {
    if (d->refuseWrites > 0) --d->refuseWrites;
    if (d->refuseWithError) {
      P().lastError = kDosWriteFault;
      return -1;
    }
    return 0;
  }
  // With writeLimit 4 a write of 10 bytes takes 4 and the caller must send the other 6; a limit of
  // 0 takes nothing.
  int count = d->writeLimit >= 0 ? std::min(n, d->writeLimit) : n;
  if (count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(data);
  fake::Bytes bytes(in, in + count);
  d->received.insert(d->received.end(), bytes.begin(), bytes.end());
  gSerialBytesWritten += static_cast<uint64_t>(count);
  d->writes.push_back(bytes);
  // The answer is queued at once, so a read right after this write already sees it.
  if (d->onWrite) d->Answer(d->onWrite(bytes));
  return count;
}

bool SerialGetQueueCounts(int handle, SerialQueueCounts* out) {
  fake::SerialDevice* d = Device(handle);
  if (!d) return false;
  ++d->statusCalls;
  out->inQueue = static_cast<uint32_t>(d->rx.size());
  out->outQueue = 0;
  // Each query pops one scripted value from each script; once a script is empty it reports 0 or
  // not held.
  if (!d->outQueueScript.empty()) {
    out->outQueue = d->outQueueScript.front();
    d->outQueueScript.pop_front();
  }
  out->held = false;
  if (!d->heldScript.empty()) {
    out->held = d->heldScript.front();
    d->heldScript.pop_front();
  }
  return true;
}

bool SerialGetSettings(int handle, SerialSettings* out) {
  fake::SerialDevice* d = Device(handle);
  if (!d) return false;
  *out = d->current;
  return true;
}

bool SerialSetSettings(int handle, const SerialSettings& settings) {
  fake::SerialDevice* d = Device(handle);
  if (!d) return false;
  // Every attempt is recorded, rejected ones too; current changes only when the block is accepted,
  // and a byte size outside 5 to 8 is rejected.
  d->applied.push_back(settings);
  if (d->settingsFail || settings.byteSize < 5 || settings.byteSize > 8) {
    P().lastError = kDosInvalidParameter;
    return false;
  }
  d->current = settings;
  return true;
}

bool SerialSetEventMask(int handle, uint32_t mask) {
  fake::SerialDevice* d = Device(handle);
  if (!d) return false;
  d->eventMask = mask;
  return true;
}

int SerialLastError() { return P().lastError; }

std::string SystemErrorText(int code) { return fake::FakeErrorText(code); }

