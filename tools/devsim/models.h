// Device models of bladerun-devsim: each takes the bytes the program sends,
// checks them as the device would, and returns the device's answer.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace devsim {

using Bytes = std::vector<uint8_t>;

// How a model misbehaves, to exercise the program's retries.
struct Misbehaviour {
  int bad = 0;   // answer the first `bad` requests wrongly (the step is not taken)
  int drop = 0;  // ignore the first `drop` requests entirely (family 7 only)
};

class DeviceModel {
 public:
  virtual ~DeviceModel() = default;
  // Takes received bytes; returns what the device answers (possibly nothing).
  virtual Bytes Feed(const uint8_t* data, size_t n) = 0;
  // Writes the summary: "key value" lines, then the decoded moves.
  virtual void Summary(std::ostream& out) const = 0;
  // Protocol faults found in what was received (sums, lengths, sequence).
  virtual int Errors() const = 0;
};

// family: "text", "7", "8" or "9". Null for an unknown family.
std::unique_ptr<DeviceModel> MakeModel(const std::string& family, const Misbehaviour& how);

}  // namespace devsim
