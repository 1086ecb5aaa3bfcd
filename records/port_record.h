// The output port: port word, mode, serial output buffer, serial state.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/api/files.h"
#include "platform/api/serial.h"

inline constexpr int kPortModeCom = 0;
inline constexpr int kPortModeLpt = 1;
inline constexpr int kPortModeFile = 2;
inline constexpr int kLineBufferSize = 512;
// What a serial printer port commonly allows a device before it gives up.
inline constexpr int32_t kDefaultDeviceTimeoutMs = 90000;

struct PortRecord {
  char portName[20];     // port word, upper-cased; LPT words cut at the colon
  int32_t bufferSize;    // serial output buffer size (option GB)
  FileHandle fileHandle; // open parallel port or output file; 0 never opened, -1 closed
  // Serial output buffer: bufferSize + 100 bytes, made by the job loop for each
  // COM job. Empty when there is none. The writer grows it when bufferSize was
  // raised after it was made, or a line does not fit.
  std::vector<char> buffer;
  // Bytes waiting in buffer (kept NUL-terminated after them). 32 bits: a
  // bufferSize from option GB may exceed what 16 bits count.
  int32_t bufferCount;
  int32_t commHandle;    // open serial port; 0 never opened, -1 closed
  // System code of a hard read or write error on the open serial port (the
  // device end went away: cable pulled, adapter unplugged, cutter switched
  // off); 0 none.
  int32_t linkError;
  // 1 once the job was stopped for a lost link or a cutter that stopped taking
  // data or answering, and the user was told; until the port opens again.
  int32_t linkDown;
  // How long a cutter may take no data or give no valid answer before its
  // job is stopped, in ms; 0 waits until the user stops the job.
  int32_t deviceTimeout;
  int16_t portMode;      // kPortModeCom, kPortModeLpt, kPortModeFile
  int32_t retryWait;     // ms (option GB)
  char portWord[20];     // port word as it stands in the list entry
  char outputFileName[260];
  FileHandle dataFile;   // plot data file while it is read
  SerialSettings portSettings;  // kept from one opening to the next
  char lineBuffer[kLineBufferSize];  // the command line or frame being sent
};

inline void SetPortDefaults(PortRecord& r) {
  r.bufferSize = 4096;
  r.retryWait = 500;
  r.portMode = 0;
  r.fileHandle = 0;
  r.buffer.clear();
  r.bufferCount = 0;
  r.commHandle = 0;
  r.linkError = 0;
  r.linkDown = 0;
  r.deviceTimeout = kDefaultDeviceTimeoutMs;
}
