// Serial ports. (The full layer comes with the output channel; this header
// holds what the records need.)
#pragma once

#include <cstdint>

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
