// Giving up on a cutter: the device end that went away, and the cutter that
// stops taking data or answering for longer than the user allows.
#include <cstdio>
#include <string>

#include "output/output_internal.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/api/serial.h"
#include "platform/api/ui.h"

namespace out {
namespace {

void Tell(const char* text) {
  ShowMessageBox(G().app->ownerWindow, text, "Cutter", kMbOk | kMbIconExclamation);
}

// Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, "2 seconds"; exactly 1000 ms
// gives "1 second".
std::string Seconds(int32_t ms) {
  int32_t s = (ms + 999) / 1000;
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

// Grace time after the user stops a job; zero means no stop is under way. SetStopGrace turns
// negative values into zero.
int32_t gStopGraceMs = 0;

}  // namespace

// Once linkDown is set, the link counts as down without a word. A link error is told only once,
// because linkDown is set before the message.
bool LinkUp() {
  PortRecord& port = *G().port;
  if (port.linkDown) return false;
  if (port.linkError == 0) return true;
  char text[kMessageTextSize];
  std::snprintf(text, sizeof text,
                "The connection to the cutter on %s was lost (%s). The job was stopped.",
                PortNameText().c_str(), SystemErrorText(port.linkError).c_str());
  port.linkDown = 1;
  Tell(text);
  return false;
}

bool Stopping() { return gStopGraceMs > 0; }

// A limit of zero or less never expires. Unsigned subtraction keeps the elapsed time right when
// the tick count wraps.
bool DeviceWatch::Expired(uint32_t now) const {
  const int32_t limit = G().port->deviceTimeout;
  return limit > 0 && now - start_ >= static_cast<uint32_t>(limit);
}

// Checks in order: the link first, then the user's stop grace (counted from the watch's start),
// then the device timeout.
bool DeviceWatch::Patient(uint32_t now) {
  if (!LinkUp()) return false;
  if (gStopGraceMs > 0) {
    if (now - start_ < static_cast<uint32_t>(gStopGraceMs)) return true;
    G().port->linkDown = 1;  // let go quietly: the job was stopped by the user
    return false;
  }
  return Expired(now) ? GiveUp() : true;
}

// The message depends on what the watch waited for and whether the device was heard. Setting
// linkDown first makes any later call return false without telling again.
bool DeviceWatch::GiveUp() {
  PortRecord& port = *G().port;
  if (port.linkDown) return false;  // told already
  const std::string time = Seconds(port.deviceTimeout);
  std::string text = "The cutter on " + PortNameText();
  if (what_ == kForData)
    text += " has taken no data for " + time +
            ". The job was stopped. Check that it is online and not paused.";
  else if (what_ == kForReady && heard_)
    text += " has not reported ready for " + time +
            ". The job was stopped. Check that it is online and not paused.";
  else if (heard_)
    text += " has given no valid answer for " + time +
            ". The job was stopped. Check the cable and that the device type of the job fits "
            "the cutter.";
  else
    text += " has not answered for " + time +
            ". The job was stopped. Check that it is switched on, online and connected.";
  port.linkDown = 1;
  Tell(text.c_str());
  const std::string hint = "To wait longer for " + PortNameText() +
                           ", raise DEVICETIMEOUT (seconds; 0 waits until you stop the job) in "
                           "section [CUTTING] of " +
                           WindowsDirectory() + "/cutter.ini.";
  ShowHint(hint.c_str());
  return false;
}

}  // namespace out

void SetStopGrace(int32_t ms) { out::gStopGraceMs = ms > 0 ? ms : 0; }

// Only a COM port can be given up on; other port modes always return false.
bool OutputGivenUp() {
  const PortRecord& port = *out::G().port;
  return port.portMode == kPortModeCom && port.linkDown != 0;
}
