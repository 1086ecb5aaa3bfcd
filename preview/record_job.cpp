#include "preview/record_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "device/device.h"
#include "dialects/dialect.h"
#include "engine/engine.h"
#include "platform/api/host.h"
#include "platform/api/resources.h"
#include "platform/posix/host_options.h"
#include "plotdata/plotdata.h"
#include "preview/pty_device.h"
#include "records/device_family.h"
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
  // file: where FILE output goes; windir: the Windows directory of the
  // recording, empty to keep the current one.
  RecordingOptions(const std::string& file, const std::string& windir) : saved_(CurrentHostOptions()) {
    HostOptions options = saved_;
    if (!windir.empty()) options.windir = windir;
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


// Messages the engine shows while recording (the host writes them to
// stderr) are held back: a FILE attempt that gives way to the device's own
// line is not the user's concern, and the recording's file name is ours.
class HeldMessages {
 public:
  HeldMessages() {
    char pattern[] = "/tmp/bladerun-messages-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) return;
    ::unlink(pattern);
    std::fflush(stderr);
    saved_ = ::dup(2);
    if (saved_ < 0 || ::dup2(fd, 2) < 0) {
      if (saved_ >= 0) ::close(saved_);
      saved_ = -1;
      ::close(fd);
      return;
    }
    file_ = fd;
  }
  ~HeldMessages() { Release(""); }
  // Ends the holding; shows what was held unless dropped, without the lines
  // that name `hidden`.
  void Release(const std::string& hidden, bool drop = false) {
    if (file_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    std::string text;
    char buffer[4096];
    ::lseek(file_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(file_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(file_);
    file_ = saved_ = -1;
    if (drop) return;
    for (size_t from = 0; from < text.size();) {
      size_t end = text.find('\n', from);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(from, end - from);
      if (hidden.empty() || line.find(hidden) == std::string::npos)
        (void)!::write(2, line.data(), line.size());
      from = end;
    }
  }

 private:
  int file_ = -1, saved_ = -1;
};

// One run of the engine on the job, its port set up as the job loop sets up
// that port word. The bytes are where the port put them.
bool RunEngine(const std::string& plotFile, const std::string& full, const char* portWord, int16_t portMode,
               Recording* out, std::string* error) {
  if (!AllocateRecords()) {
    *error = "out of memory";
    FreeRecords();
    return false;
  }
  SetDefaults();
  AppRecord& app = *gRecords->app;
  JobRecord& job = *gRecords->job;
  PortRecord& port = *gRecords->port;
  // Message texts come from the resource library when it is beside the
  // program; without it the engine still runs, with bare messages.
  app.resourceLibrary = LoadResourceLibrary("BLADERUN.DLX");
  bool ok = false;
  if (full.size() >= sizeof job.listEntry.dataFileName) {
    *error = plotFile + ": the path is longer than a job entry can hold (" +
             std::to_string(sizeof job.listEntry.dataFileName - 1) + " characters)";
  } else {
    CopyField(job.listEntry.dataFileName, sizeof job.listEntry.dataFileName, full);
    CopyField(job.listEntry.port, sizeof job.listEntry.port, portWord);
    CopyField(port.portName, sizeof port.portName, portWord);
    CopyField(port.portWord, sizeof port.portWord, portWord);
    port.portMode = portMode;
    if (portMode == kPortModeCom) {
      // The serial buffer the job loop makes for a COM job.
      port.buffer.assign(static_cast<size_t>(std::clamp(port.bufferSize, 0, 1 << 20)) + 100, '\0');
    }
    port.bufferCount = 0;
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
  return ok;
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A handshake cutter will not talk to a file: the job is run again on a
// serial port whose far end answers as the device does.
bool RecordOnDeviceLine(const std::string& plotFile, const std::string& full, Recording* out,
                        std::string* error) {
  char pattern[] = "/tmp/bladerun-line-XXXXXX";
  if (!::mkdtemp(pattern)) {
    *error = std::string("cannot make a folder for the recording: ") + std::strerror(errno);
    return false;
  }
  const std::string windir = pattern;
  const std::string links = windir + "/dosdevices";
  ::mkdir(links.c_str(), 0700);
  bool ok = false;
  {
    PtyDevice device;
    if (device.Start(std::to_string(out->family), links + "/com1", error)) {
      RecordingOptions options("", windir);
      ok = RunEngine(plotFile, full, "COM1:", kPortModeCom, out, error);
      out->bytes = device.Stop();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(windir, ec);
  return ok;
}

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

  KeepSettingsFile keepSettings;
  HeldMessages messages;
  bool ok = false;
  {
    RecordingOptions options(recordFile, "");
    ok = RunEngine(plotFile, full, "FILE:", kPortModeFile, out, error);
  }
  out->bytes = ReadAll(recordFile);
  ::unlink(recordFile.c_str());
  // A dialect that refuses files (its protocol needs the device's answers)
  // is recorded again on a line with a device model answering.
  if (!ok && out->result != kJobNoDeviceText && out->family >= 0 &&
      DialectOf(DeviceFamilyFromNumber(out->family)).serialOnly) {
    messages.Release("", /*drop=*/true);
    error->clear();
    const int family = out->family;
    *out = Recording{};
    out->family = family;
    return RecordOnDeviceLine(plotFile, full, out, error);
  }
  messages.Release(recordFile);
  return ok;
}

}  // namespace preview
