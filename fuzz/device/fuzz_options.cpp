// The option readers on arbitrary header blocks: the header readers, the
// description text (with includes), the description readers and the
// handshake selector, twice over so that state kept between jobs (the DPM
// table) is exercised too.
//
// Input: one byte of flags (bit 0: continuation job), then the header block
// from its start (the description text, the pen commands, ...).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/device.h"
#include "platform/fake/fake.h"
#include "records/records.h"

namespace {

void Setup() {
  fake::Reset();
  std::string path = fake::WindowsDir() + "/dev.txt";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs("(PP:2)(BH:A|B,9,0.5){TI:x}@HS3IN;", f);
    std::fclose(f);
  }
}

void RunJob(const uint8_t* data, size_t size) {
  JobRecord& job = *gRecords->job;
  std::memset(job.header->raw, 0, sizeof job.header->raw);
  std::memcpy(job.header->raw, data, size < hdr::kSize ? size : hdr::kSize);
  ReadHeaderOptions(*job.header);
  if (LoadDeviceText() == 1) {
    if (!job.deviceText || std::strlen(job.deviceText) >= static_cast<size_t>(job.deviceTextSize))
      std::abort();
    ReadDeviceOptions(job.deviceText);
    job.deviceFamily = kFamilyTangential;
    ReadHandshakeSelector(job.deviceText);
  } else if (job.deviceText) {
    std::abort();  // a failed build leaves no text behind
  }
  const DpmTable& dpm = *gRecords->dpm;
  if (dpm.dpmCount < 0 || dpm.dpmCount > kDpmEntries) std::abort();
  if (gRecords->handshake->blockSize < 50 || gRecords->handshake->blockSize > 850) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  if (size == 0) return 0;
  if (AllocateRecords() != 1) std::abort();
  SetDefaults();
  gRecords->job->header = new HeaderBlock{};
  gRecords->job->continuationJob = data[0] & 1;
  RunJob(data + 1, size - 1);
  RunJob(data + 1, size - 1);
  FreeDeviceText();
  fake::ClearBoxes();
  FreeRecords();
  return 0;
}
