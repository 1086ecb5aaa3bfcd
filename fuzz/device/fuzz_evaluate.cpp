// Evaluate on arbitrary expression texts: any status, never a crash, and
// 0.0 whenever the status is not sound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  double value = 1.0;
  int status = Evaluate(text.c_str(), &value);
  if (status != kEvalOk && status != kEvalBadNumber && status != kEvalDivideByZero &&
      status != kEvalUnbalanced)
    std::abort();
  if (status != kEvalOk && value != 0.0) std::abort();
  return 0;
}
