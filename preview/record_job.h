// Runs a plot data file through the real plot engine to a FILE output and
// keeps the bytes: the stream the cutter would get, for a preview. Nothing
// is sent to a device and the job list is not touched.
#pragma once

#include <string>

#include "dialects/decode.h"
#include "records/header_block.h"

namespace preview {

struct Recording {
  std::string bytes;   // the whole device stream
  int family = -1;     // the device family the engine chose
  int result = 0;      // ProcessJob's result
  HeaderBlock header{};  // the job's header as read: the device description
  dialects::StreamDialect dialect;  // what reading the stream back needs of the device
};

// Records the job in plotFile (a plot data file). False with *error when the
// file cannot be read or the engine did not finish the job (the bytes made
// until then are kept in *out).
bool RecordJob(const std::string& plotFile, Recording* out, std::string* error);

}  // namespace preview
