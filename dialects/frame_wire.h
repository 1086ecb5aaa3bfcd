// Family 8, the frame protocol: every frame begins with the alternating
// sequence byte and ends with the 8-bit sum of its earlier bytes; a data
// frame carries its length - 2 (little-endian) and the commands. The device
// answers with single codes or a 5-byte status. Numbers inside commands are
// big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace framewire {

inline constexpr uint8_t kData = 0x32;       // second byte of every frame but the status request
inline constexpr uint8_t kStatus = 0x14;     // second byte of the status request
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kSetUpTag = 0x40;
inline constexpr uint8_t kParameterTag = 0x43;
inline constexpr uint8_t kEndTag = 0x46;
inline constexpr size_t kHeadSize = 4;  // sequence, 0x32, length (2 bytes)
inline constexpr size_t kStatusSize = 3;
inline constexpr size_t kSetUpSize = 22;
inline constexpr size_t kParameterSize = 16;
inline constexpr size_t kEndSize = 6;
inline constexpr size_t kReplySize = 5;
inline constexpr size_t kShortCommand = 5;  // 'E', dx, dy (16 bits each)
inline constexpr size_t kLongCommand = 9;   // command, x, y (32 bits each)
inline constexpr size_t kFrameFull = 0x7F4;  // a data frame this long is sent
inline constexpr size_t kFrameBufferSize = 2045;
inline constexpr size_t kMaxFrameSize = kFrameBufferSize;

// Commands of a data frame.
inline constexpr char kMove = 'C';      // travel to x, y
inline constexpr char kDraw = 'D';      // cut to x, y
inline constexpr char kDrawStep = 'E';  // cut by dx, dy

// 0x01 becomes 0x81, anything else 0x01.
inline uint8_t NextSequence(uint8_t sequence) { return sequence == 0x01 ? 0x81 : 0x01; }

inline bool IsReadyCode(uint8_t b) { return b == 0x24 || b == 0x04 || b == 0xA4 || b == 0x84; }
inline bool IsAcceptedCode(uint8_t b) { return b == 0x25 || b == 0x24 || b == 0xA5 || b == 0xA4; }
// The device's answer to the end frame.
inline bool IsEndedCode(uint8_t b) { return b == 0x24 || b == 0xA4; }
// The third byte of a status reply once the plot is done.
inline bool IsFinishedState(uint8_t b) { return b == 0x10 || b == 0x90 || b == 0x14 || b == 0x94; }
inline bool IsStatusReply(const uint8_t* r) {
  return (r[0] == 0x23 || r[0] == 0xA3) && r[1] == 0x15 &&
         (r[2] == 0x10 || r[2] == 0x14 || r[2] == 0x30) && r[3] == 0x00;
}

inline uint8_t Sum(const uint8_t* p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

void EncodeStatusRequest(uint8_t sequence, uint8_t out[kStatusSize]);
void EncodeSetUp(uint8_t sequence, uint8_t statusMode, uint8_t speed, uint8_t out[kSetUpSize]);
void EncodeParameter(uint8_t sequence, int32_t value, uint8_t out[kParameterSize]);
void EncodeEnd(uint8_t sequence, uint8_t out[kEndSize]);

// Appends a command at frame[length] and returns the new length: a cut
// within 32766 of (lastX, lastY) as the short step 'E', any other as the
// command with its absolute position. The frame needs kLongCommand free bytes.
size_t AppendCommand(uint8_t* frame, size_t length, char command, int32_t x, int32_t y,
                     int32_t lastX, int32_t lastY);
// The command with its absolute position, whatever it is.
size_t AppendAbsolute(uint8_t* frame, size_t length, char command, int32_t x, int32_t y);
// Completes a data frame of length bytes (head included): sequence, tag,
// length and the sum after them. Returns the bytes to send (length + 1).
size_t SealDataFrame(uint8_t* frame, size_t length, uint8_t sequence);

// ---- reading ----

// Walks the commands of a data frame of total bytes (its sum included):
// each(command, x, y) with the absolute position, the short steps added to
// *lastX, *lastY (which follow every command). False when a command runs
// past the frame's end or the commands leave bytes over.
bool ReadCommands(const uint8_t* frame, size_t total, int32_t* lastX, int32_t* lastY,
                  const std::function<void(char command, int32_t x, int32_t y)>& each);

}  // namespace framewire
