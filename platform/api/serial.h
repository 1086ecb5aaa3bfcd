// Serial ports: the raw port primitives of the platform.
//
// A port is opened by its device name as a job names it ("COM1:"): the host
// resolves "COMn" through <windir>/dosdevices/comN (a symlink the user makes,
// `ln -s /dev/ttyUSB0 com1`; a link whose target is missing is still the
// port), else, without a link, /dev/ttyS(N-1); any other name is a path.
// A handle is an int >= 0 (a file descriptor on the host); -1 is none.
//
// Failing calls leave a system error code for SerialLastError(): the DOS
// codes of platform/api/files.h (2 not found, 5 access denied, 6 invalid
// handle, 0x20 in use, ...).
#pragma once

#include <cstdint>
#include <string>

// The serial settings block, kept in the port record from one opening to the next.
struct SerialSettings {
  uint32_t baudRate;  // bits per second, or a nominal constant passed through (0xFF00, 0xFFC0)
  uint8_t byteSize;   // 5..8
  uint8_t parity;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stopBits;   // 0 one, 1 one and a half, 2 two
  bool outX, inX;     // XON/XOFF for output and input
  char xonChar, xoffChar;
  uint16_t xonLim, xoffLim;
  bool outxCtsFlow, outxDsrFlow;
  uint8_t dtrControl;  // 0 disable, 1 enable, 2 handshake
  uint8_t rtsControl;  // 0 disable, 1 enable, 2 handshake, 3 toggle
};

inline constexpr uint8_t kParityNone = 0;
inline constexpr uint8_t kParityOdd = 1;
inline constexpr uint8_t kParityEven = 2;
inline constexpr uint8_t kParityMark = 3;
inline constexpr uint8_t kParitySpace = 4;

inline constexpr uint8_t kOneStopBit = 0;
inline constexpr uint8_t kOne5StopBits = 1;
inline constexpr uint8_t kTwoStopBits = 2;

inline constexpr uint8_t kDtrDisable = 0;
inline constexpr uint8_t kDtrEnable = 1;
inline constexpr uint8_t kDtrHandshake = 2;
inline constexpr uint8_t kRtsDisable = 0;
inline constexpr uint8_t kRtsEnable = 1;
inline constexpr uint8_t kRtsHandshake = 2;
inline constexpr uint8_t kRtsToggle = 3;

// Port events (the values of the original platform). Nothing here waits on
// them; the handshake families set the mask as their devices expect.
inline constexpr uint32_t kEvRxChar = 0x0001;
inline constexpr uint32_t kEvTxEmpty = 0x0004;
inline constexpr uint32_t kEvCts = 0x0008;
inline constexpr uint32_t kEvDsr = 0x0010;
inline constexpr uint32_t kEvRlsd = 0x0020;
inline constexpr uint32_t kEvErr = 0x0080;
inline constexpr uint32_t kEvPErr = 0x0200;

// Bytes waiting in the port's queues.
struct SerialQueueCounts {
  uint32_t inQueue;   // received, not yet read
  uint32_t outQueue;  // written, not yet sent (0 where the driver cannot tell)
  // The port takes no byte now: the device holds the sender off (XOFF), or
  // a queue that counts nothing (a pseudo-terminal's) is full. Where the
  // driver counts its queue, outQueue already says that bytes wait.
  bool held = false;
};

// Opens the device for reading and writing, exclusively, only if it exists.
// Returns the handle, or -1 (error code for SerialLastError).
int SerialOpenDevice(const std::string& deviceName);
// Closes the handle.
void SerialCloseDevice(int handle);
// Discards the transmit queue (transmit true) or the receive queue. Returns true on success.
bool SerialPurgeQueue(int handle, bool transmit);
// One read of up to n bytes; returns promptly with what is there (0 when
// nothing came). Returns the count, or -1 on error.
int SerialReadSome(int handle, void* data, int n);
// Writes up to n bytes, waiting at most waitMs for room in the transmit
// queue. A short count means the time ran out (flow control, a slow device).
// Returns the count written, or -1 on error.
int SerialWriteSome(int handle, const void* data, int n, int waitMs);
// Fills the queue counts. Returns true on success.
bool SerialGetQueueCounts(int handle, SerialQueueCounts* out);
// Reads the port's current settings. Returns true on success.
bool SerialGetSettings(int handle, SerialSettings* out);
// Applies settings. Fails for values the port cannot take (a rate it does not
// know, a byte size outside 5..8). Returns true on success.
bool SerialSetSettings(int handle, const SerialSettings& settings);
// Sets the port's event mask. Returns true on success.
bool SerialSetEventMask(int handle, uint32_t mask);

// The error code of the last failed serial call on this thread.
int SerialLastError();
// The system's text for an error code, in the system's language.
std::string SystemErrorText(int code);

// Where a port name of the job list leads. A dosdevices link that exists is
// the port even when what it names is missing: the job then goes nowhere,
// never to the default device.
struct PortPath {
  std::string device;  // the path that is opened
  std::string link;    // the dosdevices link it was found through; "" when there is none
  std::string target;  // what the link names, as written in it
  bool missing = false;  // the link is there, what it names is not
  std::string group;   // the group owning the device ("" when unknown), for a refused open
};
PortPath LocateSerialPort(const std::string& portName);
PortPath LocateParallelPort(const std::string& portName);

// The device path a port name resolves to (see above).
std::string ResolveSerialPort(const std::string& portName);
