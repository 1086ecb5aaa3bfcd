// Scripted serial devices, for tests.
//
// A test registers a device model under a port name; SerialOpenDevice of that
// name (case and a trailing colon do not matter) opens it, unless a dangling
// dosdevices link for the name lies in the scripted Windows directory. The model records
// every write, answers through a callback or queued bytes, can refuse writes
// or take only part of them, and reports scripted transmit-queue counts.
// Replies may be scheduled on the virtual clock with fake::At.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/api/serial.h"

namespace fake {

using Bytes = std::vector<uint8_t>;

struct SerialDevice {
  // What the program wrote: every byte in order, and each write on its own.
  Bytes received;
  std::vector<Bytes> writes;
  // Called with the bytes of each accepted write; what it returns is put into
  // the receive queue at once (the device's answer).
  std::function<Bytes(const Bytes&)> onWrite;
  // Bytes waiting for the program to read.
  std::deque<uint8_t> rx;
  // Bytes the device sends right after the next purge of the receive queue
  // (it went on talking while the program cleared the queue); sent once.
  Bytes afterRxPurge;

  // The next refuseWrites writes take nothing (count 0); -1 refuses all.
  int refuseWrites = 0;
  // A write that returns -1 (an I/O error) instead of 0 when refused.
  bool refuseWithError = false;
  // Each write takes at most this many bytes; -1 no limit.
  int writeLimit = -1;
  // Transmit-queue counts that the next status queries report, in order; 0 after.
  std::deque<uint32_t> outQueueScript;
  // Whether the port holds the sender off, for the next status queries in
  // order (as outQueueScript); not held after.
  std::deque<bool> heldScript;
  // Opening fails with this error code when not 0.
  int openError = 0;
  // Applying settings fails when set.
  bool settingsFail = false;

  // State seen by tests.
  bool open = false;
  int opens = 0;
  int purgesTx = 0;
  int purgesRx = 0;
  int statusCalls = 0;
  uint32_t eventMask = 0;
  SerialSettings current{};               // as the port holds them now
  std::vector<SerialSettings> applied;    // every settings block applied, in order

  // Puts reply bytes into the receive queue now.
  void Answer(const Bytes& bytes) { rx.insert(rx.end(), bytes.begin(), bytes.end()); }
};

// Registers a device model under a port name, replacing an earlier one; the
// reference stays valid until ClearSerialDevices.
SerialDevice& AddSerialDevice(const std::string& portName);
// The device open under handle, or null.
SerialDevice* SerialDeviceOf(int handle);
// Forgets every device model (and their handles).
void ClearSerialDevices();
// The system error text the fake reports for a code.
std::string FakeErrorText(int code);

}  // namespace fake
