// Helpers shared by the output channel's own files and the dialect units
// (dialects/), which hold what differs by family on the port. Not for other
// subsystems.
#pragma once

#include <cstdint>
#include <string>

#include "platform/api/serial.h"
#include "records/records.h"

namespace out {

inline GlobalRecords& G() { return *gRecords; }
inline bool Cancelled() { return gRecords->app->cancelJob != 0; }

// Waits until the port holds received bytes, for at most boundMs, pumping
// messages and sleeping until input arrives. Returns 1 when bytes are there,
// 0 when the time ran out, -1 when the job was cancelled.
int WaitForInput(int handle, uint32_t boundMs);

// Bytes in the receive queue (0 when the status cannot be read).
uint32_t ReceivedCount(int handle);

// Loads string id into messageText and string captionId into messageCaption
// and shows them with an exclamation icon, owned by ownerWindow.
void ShowStringBox(unsigned textId, unsigned captionId);

// The speed number of the handshake families: the number at the start of the
// header's second initialisation text (or of ffText), low 8 bits.
int SpeedNumber(bool fromFF);

// Applies the fixed settings of a handshake family: 9600 baud, 8 data bits,
// even parity, the given stop bits, no software flow control; sets the event
// mask. Returns 1 when the settings were taken.
int ApplyHandshakeSettings(uint8_t stopBits);

// Tells why the port `portName` (which led to `where`) could not be opened
// when there is more to say than the system's text: a dosdevices link whose
// device is missing, a device the user may not open. Returns true when a
// message was shown; otherwise it only adds a hint line (port word, device,
// what to do) and the caller shows its own message.
bool TellPortNotOpened(const std::string& portName, const PortPath& where, int code);

// Counts bytes the port or file took from a write (OutputBytesHanded).
void AddBytesHanded(int n);
// Bytes a handshake device was sent and has not acknowledged yet (a block or
// frame on its way); 0 once it answered.
void SetUnacknowledged(int64_t n);
int64_t Unacknowledged();
uint64_t BytesHanded();

// portName as a text (the field need not hold its terminator).
std::string PortNameText();

// Closes the serial port if it is open and marks it closed.
void CloseCommHandle();

// How long a cutter may stall, in ms, from the user's settings (0: no limit).
int32_t ReadDeviceTimeout();

// False once the job was stopped for the link: the device end went away (the
// first call that sees it tells the user) or a DeviceWatch gave up.
bool LinkUp();

// True while a stopped job finishes its last command and lifts the knife
// (SetStopGrace).
bool Stopping();

// Writes bytes to the parallel port or the output file. Returns the count,
// or -1 when not all of it was written.
int WriteFileBytes(const void* data, int n);

// Sends n bytes of lineBuffer by the port mode. Positive on success, -1 on failure.
int SendLineBytes(int n);
// Frees the serial output buffer (and forgets where its commands end).
void ReleaseSerialBuffer(PortRecord& port);

// The port side of family 9 (dialects/rotary_link.cpp).
int RotaryLineFeed();
void CloseRotaryFile();
void CloseRotarySerial();

// Watches one wait for the cutter: the time since it last did what the
// waiting loop needs (took data, gave the awaited answer). The caller hands
// in the time ("now", TickCount() in ms), so the watch never reads a clock of
// its own. Past the port's deviceTimeout the loop gives up: GiveUp() tells
// the user once and marks the link down, and the loop ends the job.
class DeviceWatch {
 public:
  // What the loop waits for: the device to take data, to give the awaited
  // answer, or to report itself ready (a busy answer is an answer).
  enum Waiting { kForData, kForAnswer, kForReady };
  DeviceWatch(Waiting what, uint32_t now) : what_(what), start_(now) {}
  // Bytes came, but not the awaited answer.
  void Heard() { heard_ = true; }
  // The device took data or answered as awaited: the time starts anew.
  void Progress(uint32_t now) {
    heard_ = false;
    start_ = now;
  }
  // Whether the port's deviceTimeout has run out at `now` (a query only).
  bool Expired(uint32_t now) const;
  // Tells the user why the job stops and marks the link down. False.
  bool GiveUp();
  // True while the wait may go on: the link is up and the time has not run
  // out; otherwise GiveUp() (once) and false. Called after every round that
  // brought no progress.
  bool Patient(uint32_t now);
  // A wrong answer came: Heard(), then Patient(now).
  bool WrongAnswer(uint32_t now) {
    heard_ = true;
    return Patient(now);
  }

 private:
  Waiting what_;
  bool heard_ = false;
  uint32_t start_;
};

}  // namespace out
