// State and settings of the handshake protocols of device families 7 and 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kMaxBlockPoints = 850;
// Sizes of the transfer buffer: family 7's data block, family 8's frame.
inline constexpr size_t kBlockTransferSize = 5120;
inline constexpr size_t kFrameTransferSize = 2045;

struct HandshakePoint {
  int32_t command;
  int32_t x;
  int32_t y;
};

struct HandshakeRecord {
  uint8_t sequenceByte;  // family 8: alternates 0x01, 0x81
  int32_t sMaxX;
  int32_t sPointCount;
  int32_t blockSize;     // family 7 points per block (option GB, 50..850)
  int32_t replyTimeout;  // ms (option GB)
  int32_t lastWriteCount;
  int32_t longTimeout;   // ms, family 8 selector digit x 3000
  int32_t knifeAngle;    // 1/400 turn, -199..200
  int32_t sBlockLength;
  int32_t hFrameLength;  // bytes in the frame buffer, 4 header bytes included
  int32_t blockReplyFlag;
  int32_t sEndX;
  int32_t sTotalPoints;
  int32_t hLastX, hLastY;
  int32_t hMaxX;
  int32_t hFramesSent;
  HandshakePoint sPoints[kMaxBlockPoints];
  // The transfer buffer of the open family: 5120 bytes (family 7, the data
  // block) or 2045 bytes (family 8, the frame). Empty while none is open.
  std::vector<uint8_t> transfer;
  uint16_t feedLength;
  int32_t sSessionStarted;
  int32_t statusMode;
  int32_t hFirstFrame;
};

inline void SetHandshakeDefaults(HandshakeRecord& r) {
  r.sequenceByte = 0x81;
  r.blockSize = 850;
  r.replyTimeout = 250;
  r.longTimeout = 0;
  r.hFrameLength = 4;
  r.blockReplyFlag = 1;
  r.sEndX = 0;
  r.hLastX = r.hLastY = 0;
  r.hMaxX = 0;
  r.hFramesSent = 0;
  r.sSessionStarted = 0;
  r.statusMode = 1;
  r.hFirstFrame = 1;
}
