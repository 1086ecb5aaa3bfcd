// The steps of the handshake protocols behind the calls in output.h. Private
// to output/ (and its tests).
#pragma once

#include <cstdint>

#include "dialects/block_wire.h"

// feedLength = header feed addition x deviceScale x 100, truncated (kept as
// the device's 16-bit number). Returns it.
int ComputeFeedLength();

// ---- family 7 ----
// Applies the family's port settings and starts a fresh session. Returns 1.
int SOpenPort();
// The three steps sent ahead of a data block, each answered on its own.
struct BlockSteps {
  uint8_t commandHeader[blockwire::kHeaderSize];
  uint8_t parameters[blockwire::kParamSize];
  uint8_t dataHeader[blockwire::kHeaderSize];
};
// One block exchange: the owed reply, the three steps, the data block (in
// the transfer buffer). Returns 1, or 0 when stopped.
int SExchange(const BlockSteps& steps);
// Waits ms, then reads a reply. Returns 1 when it is good (0x09 0x00 ...).
int SReadReply(int ms);
// Waits ms, then writes n bytes. Returns 1 when all were written, 0 when
// stopped or short.
int SSendAfter(const uint8_t* data, int n, int ms);
// Reads replies until a good one (only while a block's reply is owed).
// Returns 1, or 0 when stopped.
int SWaitReady();

// ---- family 8 ----
// Applies the family's port settings and starts with an empty first frame. Returns 1.
int HOpenPort();
// 0x01 becomes 0x81, anything else 0x01; kept and returned.
uint8_t HNextSequence();
// Writes a frame. Returns 1 when all n bytes were written.
int HSendFrame(const uint8_t* data, int n);
// Sends status requests (ms before each read) until a status reply comes.
// Returns 1, or 0 when stopped.
int HStatusRequest(int ms);
// Sends the set-up frame (ms before each read) until the device is ready.
// Returns 1, or 0 when stopped.
int HSetUp(int ms);
// Sends the collected command frame with its header and sum. Returns 1 when
// all of it was written.
int HSendData();
// Waits until the device reports ready. Returns 1, or 0 when stopped.
int HWaitReady();
