#include "preview/record_job.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "device/device.h"
#include "engine/engine.h"
#include "platform/api/host.h"
#include "platform/api/resources.h"
#include "platform/posix/host_options.h"
#include "plotdata/plotdata.h"
#include "records/records.h"

namespace preview {
namespace {

void CopyField(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The host options for a recording, put back whatever happens.
class RecordingOptions {
 public:
  explicit RecordingOptions(const std::string& file) : saved_(CurrentHostOptions()) {
    HostOptions options = saved_;
    options.batch = true;       // nobody is asked anything
    options.answerYes = true;   // questions between plots go on, as a whole job would
    options.yesGiven = true;    // the recording file is ours to replace
    options.outputFile = file;
    SetHostOptions(options);
  }
  ~RecordingOptions() { SetHostOptions(saved_); }

 private:
  HostOptions saved_;
};

// A FILE job remembers its folder in cutter.ini beside the program (the
// save dialog's next start). A recording is not the user's choice of
// folder: the file is put back as it was, or removed if it was not there.
class KeepSettingsFile {
 public:
  KeepSettingsFile() : path_(DirectoryOf(ProgramPath()) + "cutter.ini") {
    std::ifstream in(path_, std::ios::binary);
    existed_ = static_cast<bool>(in);
    if (existed_) bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ~KeepSettingsFile() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    const std::string now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!existed_) {
      ::unlink(path_.c_str());
    } else if (now != bytes_) {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out << bytes_;
    }
  }

 private:
  std::string path_;
  bool existed_ = false;
  std::string bytes_;
};

}  // namespace

bool RecordJob(const std::string& plotFile, Recording* out, std::string* error) {
  *out = Recording{};
  char* resolved = ::realpath(plotFile.c_str(), nullptr);
  if (!resolved) {
    *error = plotFile + ": " + std::strerror(errno);
    return false;
  }
  const std::string full = resolved;
  std::free(resolved);

  char pattern[] = "/tmp/bladerun-record-XXXXXX";
  int fd = ::mkstemp(pattern);
  if (fd < 0) {
    *error = std::string("cannot make a recording file: ") + std::strerror(errno);
    return false;
  }
  ::close(fd);
  const std::string recordFile = pattern;

  bool ok = false;
  {
    KeepSettingsFile keepSettings;
    RecordingOptions options(recordFile);
    if (!AllocateRecords()) {
      *error = "out of memory";
      FreeRecords();
      ::unlink(recordFile.c_str());
      return false;
    }
    SetDefaults();
    AppRecord& app = *gRecords->app;
    JobRecord& job = *gRecords->job;
    PortRecord& port = *gRecords->port;
    // Message texts come from the resource library when it is beside the
    // program; without it the engine still runs, with bare messages.
    app.resourceLibrary = LoadResourceLibrary("BLADERUN.DLX");
    if (full.size() >= sizeof job.listEntry.dataFileName) {
      *error = plotFile + ": the path is longer than a job entry can hold (" +
               std::to_string(sizeof job.listEntry.dataFileName - 1) + " characters)";
    } else {
      CopyField(job.listEntry.dataFileName, sizeof job.listEntry.dataFileName, full);
      CopyField(job.listEntry.port, sizeof job.listEntry.port, "FILE:");
      CopyField(port.portName, sizeof port.portName, "FILE:");
      CopyField(port.portWord, sizeof port.portWord, "FILE:");
      port.portMode = kPortModeFile;
      job.continuationJob = 0;
      if (!ReadPlotFile()) {
        *error = plotFile + ": not a readable plot data file";
      } else {
        if (job.header) out->header = *job.header;
        out->result = ProcessJob(job.paths);
        out->family = static_cast<int>(job.deviceFamily);
        // Taken before the description text is released below.
        out->dialect = dialects::StreamDialectOfJob();
        ok = out->result == kJobDone;
        if (!ok) *error = "the engine did not finish the job (result " + std::to_string(out->result) + ")";
      }
      if (job.paths) {
        FreePaths(job.paths);
        job.paths = nullptr;
      }
    }
    FreeDeviceText();
    FreeResourceLibrary(app.resourceLibrary);
    app.resourceLibrary = nullptr;
    FreeRecords();
  }
  std::ifstream in(recordFile, std::ios::binary);
  out->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ::unlink(recordFile.c_str());
  return ok;
}

}  // namespace preview
