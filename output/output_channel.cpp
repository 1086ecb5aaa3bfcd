// The output channel: opening and closing by port mode (what differs by
// device dialect comes from the job's dialect unit), the write operations,
// the serial output buffer and the block writer of files and parallel ports.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialects/dialect.h"
#include "output/output.h"
#include "output/output_internal.h"
#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/api/resources.h"
#include "platform/api/serial.h"
#include "platform/api/ui.h"
#include "records/text_field.h"
#include "records/window_commands.h"

using out::Cancelled;
using out::G;

namespace {

constexpr int kStringPortCaption = 1;
constexpr int kStringParallelFailed = 3;
constexpr int kStringCreateFailed = 5;
constexpr int kStringHandshakeCaption = 100;
constexpr int kStringHandshakeFile = 101;
constexpr int kStringHandshakeParallel = 102;
constexpr int kStringSaveFilter = 104;
constexpr int kStringSaveTitle = 105;
constexpr int kStringSaveFileName = 106;
constexpr const char* kDefaultSaveFilter = "Plot-Dateien(*.PLT)|*.plt|Alle Dateien(*.*)|*.*|";

// Floor of the drain and retry pauses: a retryWait of 0 from option GB would
// otherwise poll the port without pause.
constexpr int kMinPollMs = 10;

void InternalError(const char* text) {
  ShowMessageBox(nullptr, text, "Cutter - Internal Error", kMbOk);
}

int PollInterval() { return std::max(G().port->retryWait, kMinPollMs); }

void SendBusyTick() {
  SendWindowMessage(G().app->ownerWindow, kMsgCommand, kCommandBusyTick, 0);
}

// Where the commands in the serial output buffer end (each lineFeed is one
// command or frame), and whether the port has taken only the first part of
// the first one: a stop then finishes that command, never more.
struct CommandMarks {
  std::vector<int32_t> ends;
  bool midCommand = false;
  int32_t count = 0;  // bufferCount these marks were made for
};
CommandMarks gMarks;

// The marks, forgotten when the buffer changed behind them (a new buffer for
// a new COM job).
CommandMarks& Marks() {
  if (gMarks.count != G().port->bufferCount) gMarks = CommandMarks{};
  return gMarks;
}


// Makes sure the serial output buffer holds at least `need` bytes, keeping
// what waits in it.
void EnsureBufferRoom(PortRecord& port, size_t need) {
  if (port.buffer.size() < need) port.buffer.resize(std::max(need, port.buffer.size() * 2));
}

int64_t gOutputCount = 0;
bool gWriteErrorTold = false;

// A failed write to the output file or parallel port is told once per job
// (a full disk would otherwise end the job with a truncated file and no word).
void TellWriteError() {
  if (gWriteErrorTold) return;
  gWriteErrorTold = true;
  PortRecord& port = *G().port;
  const int code = LastDosError();
  std::string message = "Unable to write to ";
  message += port.portMode == kPortModeFile
                 ? std::string(FieldText(port.outputFileName, sizeof port.outputFileName))
                 : out::PortNameText();
  char detail[96];
  // A write cut short without an error is a full disk as well.
  const bool full = code == kDosWriteFault || code == 0;
  std::snprintf(detail, sizeof detail, " (%s, DOS error 0x%02x); the output is incomplete.",
                full ? "disk full or write fault" : "write failed", full ? kDosWriteFault : code);
  message += detail;
  ShowMessageBox(G().app->ownerWindow, message.c_str(), "Output", kMbOk | kMbIconExclamation);
}


// Output to a file or a parallel port is collected and written in blocks:
// one write call per block instead of one per command line, which was most
// of a large job's time. The block belongs to the handle OpenOutput opened;
// it is written when full, at every plot end, before the user is asked, at
// the job's end and at close.
constexpr size_t kFileBlockSize = 64 * 1024;
constexpr size_t kFileWritePiece = 4096;
struct FileBlock {
  int handle = -1;
  std::vector<uint8_t> bytes;
  std::vector<size_t> ends;  // where each command (one write call) in bytes ends
  // A write failed: nothing more goes out on this handle, so that the
  // output has no hole.
  bool failed = false;
  // A stop interrupted a write (a pipe or printer that waited): bytes hold
  // what was not written, from the interrupted command on, for
  // FinishStoppedCommand; startsMidCommand when part of that command went out.
  bool cutShort = false;
  bool startsMidCommand = false;
};
FileBlock gFileBlock;

void StartFileBlock(int handle) {
  gFileBlock = FileBlock{};
  gFileBlock.handle = handle;
  gFileBlock.bytes.reserve(kFileBlockSize);
}

void ClearFileBlock() {
  gFileBlock.bytes.clear();
  gFileBlock.ends.clear();
  gFileBlock.cutShort = gFileBlock.startsMidCommand = false;
}

// Keeps what a stopped write left, from byte `at` of the block on.
void KeepUnwritten(size_t at) {
  FileBlock& f = gFileBlock;
  std::vector<size_t> rest;
  bool atEnd = at == 0;
  for (size_t end : f.ends) {
    if (end == at) atEnd = true;
    if (end > at) rest.push_back(end - at);
  }
  f.bytes.erase(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(at));
  f.ends = std::move(rest);
  f.cutShort = true;
  f.startsMidCommand = !atEnd;
}

int WriteFileBlock() {
  std::vector<uint8_t>& b = gFileBlock.bytes;
  if (gFileBlock.failed) {
    ClearFileBlock();
    return 0;
  }
  // After a stop the block waits: FinishStoppedCommand decides what of it
  // goes out, and a block nobody finishes is dropped at close.
  if (Cancelled()) return 0;
  // Written in pieces, so that a stop interrupts a write that waits (a pipe,
  // a printer) after a piece and never holds the program for a whole block.
  for (size_t at = 0; at < b.size();) {
    const int n = static_cast<int>(std::min(kFileWritePiece, b.size() - at));
    const int r = FileWrite(gFileBlock.handle, b.data() + at, n);
    if (r > 0) {
      CountOutputBytes(r);
      out::AddBytesHanded(r);
      at += static_cast<size_t>(r);
    }
    if (r == n) continue;
    // A write that a stop interrupted comes back short before the stop
    // itself has been dispatched.
    PumpMessage();
    if (Cancelled()) {
      KeepUnwritten(at);
      return 0;
    }
    gFileBlock.failed = true;
    // The knife's lift of a stopped job that the output did not take is let
    // go quietly, as on a serial port.
    if (!out::Stopping()) TellWriteError();
    break;
  }
  ClearFileBlock();
  return gFileBlock.failed ? 0 : 1;
}

}  // namespace

namespace out {

void ReleaseSerialBuffer(PortRecord& port) {
  std::vector<char>().swap(port.buffer);
  port.bufferCount = 0;
  gMarks = CommandMarks{};
}

int WriteFileBytes(const void* data, int n) {
  const int handle = G().port->fileHandle;
  if (handle <= 0 || handle != gFileBlock.handle) {
    int r = FileWrite(handle, data, n);
    if (r > 0) {
      CountOutputBytes(r);
      AddBytesHanded(r);
    }
    if (r != n && !Cancelled()) TellWriteError();
    return r == n ? r : -1;
  }
  // A stopped job makes nothing more (as a serial port's writes refuse).
  if (gFileBlock.failed || Cancelled()) return -1;
  if (n <= 0) return n;
  const auto* p = static_cast<const uint8_t*>(data);
  gFileBlock.bytes.insert(gFileBlock.bytes.end(), p, p + n);
  gFileBlock.ends.push_back(gFileBlock.bytes.size());
  if (gFileBlock.bytes.size() >= kFileBlockSize && !WriteFileBlock()) return -1;
  return n;
}

}  // namespace out

int FlushOutput() {
  if (G().port->fileHandle <= 0 || G().port->fileHandle != gFileBlock.handle) return 1;
  return WriteFileBlock();
}

namespace out {

int SendLineBytes(int n) {
  PortRecord& port = *G().port;
  if (n <= 0) return 1;  // nothing to send is success
  n = std::min(n, kLineBufferSize);
  if (port.portMode == kPortModeCom) return WriteCommByte(port.lineBuffer, n, 0) ? 1 : -1;
  return WriteFileBytes(port.lineBuffer, n);
}

}  // namespace out

namespace {

// Opens portName as a serial port, then applies the family's settings.
int OpenSerialOutput(int (*configure)()) {
  PortRecord& port = *G().port;
  // A port still open from an earlier job (kept for a continuation that did
  // not come) is closed first: the exclusive open would otherwise fail.
  if (port.commHandle > 0) out::CloseCommHandle();
  std::string name(FieldText(port.portName, sizeof port.portName));
  int handle = OpenSerialPort(name.c_str());
  if (handle < 0) return 0;
  port.commHandle = handle;
  port.linkError = 0;
  port.linkDown = 0;
  port.deviceTimeout = out::ReadDeviceTimeout();
  return configure();
}

void CloseFileHandle() {
  PortRecord& port = *G().port;
  FlushOutput();
  if (port.fileHandle > 0) FileClose(port.fileHandle);
  port.fileHandle = -1;
  StartFileBlock(-1);
}

int OpenFileOutput() {
  PortRecord& port = *G().port;
  AppRecord& app = *G().app;

  char dir[260] = {};
  std::string initialDir = ReadFilePlotPath(dir) ? dir : WindowsDirectory();
  char filter[256] = {};
  LoadResourceString(app.resourceLibrary, kStringSaveFilter, filter, sizeof filter);
  char fileName[256] = {};
  LoadResourceString(app.resourceLibrary, kStringSaveFileName, fileName, sizeof fileName);
  char title[50] = {};
  LoadResourceString(app.resourceLibrary, kStringSaveTitle, title, sizeof title);

  SaveDialogRequest request;
  request.owner = app.ownerWindow;
  request.filter = filter[0] ? filter : kDefaultSaveFilter;
  request.initialDirectory = initialDir;
  request.initialFileName = fileName;
  request.title = title;
  request.askBeforeOverwrite = true;
  const JobListEntry& entry = G().job->listEntry;
  request.jobName = std::string(FieldText(entry.jobName, sizeof entry.jobName));
  std::string chosen;
  if (!RunSaveDialog(request, &chosen)) return 0;
  // The output must never be the job's own plot data file: it would be
  // destroyed by the first byte, and deleted with the finished job.
  const std::string data(FieldText(entry.dataFileName, sizeof entry.dataFileName));
  if (!data.empty() && SameFile(chosen, data)) {
    const std::string text = "The output file " + chosen + " is the job's own plot data file.";
    ShowMessageBox(app.ownerWindow, text.c_str(), "Output", kMbOk | kMbIconExclamation);
    return 0;
  }

  FileHandle f = chosen.size() < sizeof port.outputFileName ? FileCreate(chosen) : kInvalidFile;
  if (f == kInvalidFile) {
    out::ShowStringBox(kStringCreateFailed, kStringPortCaption);
    return 0;
  }
  if (port.fileHandle > 0) FileClose(port.fileHandle);
  std::memcpy(port.outputFileName, chosen.c_str(), chosen.size() + 1);
  port.fileHandle = f;
  StartFileBlock(f);
  WriteFilePlotPath(port.outputFileName);
  return 1;
}

}  // namespace

// ---- opening and closing ----

int OpenOutput() {
  PortRecord& port = *G().port;
  const Dialect& channel = JobDialect();
  if (!channel.makeBuffers()) return kOpenNoFamilyBuffer;

  switch (port.portMode) {
    case kPortModeCom:
      return OpenSerialOutput(channel.configureSerial);
    case kPortModeLpt: {
      if (channel.serialOnly) {
        out::ShowStringBox(kStringHandshakeParallel, kStringHandshakeCaption);
        return kOpenHandshakeOnParallel;
      }
      const std::string name(FieldText(port.portName, sizeof port.portName));
      const PortPath where = LocateParallelPort(name);
      FileHandle f = FileOpen(where.device, kFileReadWrite);
      if (f == kInvalidFile) {
        if (!out::TellPortNotOpened(name, where, LastDosError()))
          out::ShowStringBox(kStringParallelFailed, kStringPortCaption);
        return kOpenParallelFailed;
      }
      if (port.fileHandle > 0) FileClose(port.fileHandle);
      port.fileHandle = f;
      StartFileBlock(f);
      return 1;
    }
    case kPortModeFile:
      if (channel.serialOnly) {
        out::ShowStringBox(kStringHandshakeFile, kStringHandshakeCaption);
        return 0;
      }
      return OpenFileOutput();
    default:
      return 0;
  }
}

void CloseOutput() {
  const Dialect& channel = JobDialect();
  if (G().port->portMode == kPortModeCom) {
    channel.closeSerial();
  } else {
    if (channel.closeFile) channel.closeFile();
    CloseFileHandle();
  }
  if (channel.release) channel.release();
}

// ---- writing ----

void ResetOutputCount() {
  gOutputCount = 0;
  gWriteErrorTold = false;
}
int64_t OutputCount() { return gOutputCount; }
void CountOutputBytes(int64_t n) {
  if (n > 0) gOutputCount += n;
}

int lineFeed() {
  PumpMessage();
  const Dialect& channel = JobDialect();
  if (!channel.lineFeed) {
    InternalError("Invalid Call to lineFeed");
    return -1;
  }
  return channel.lineFeed();
}

int lineFeed1() {
  if (!JobDialect().fiveByteFrames) {
    InternalError("Invalid Call to lineFeed1");
    return -1;
  }
  return out::SendLineBytes(5);
}

int lineFeed2(int n) {
  if (!JobDialect().countedFrames) {
    InternalError("Invalid Call to lineFeed2");
    return -1;
  }
  return out::SendLineBytes(n);
}

void WaitOutputDrained() {
  PortRecord& port = *G().port;
  SerialQueueCounts counts{};
  out::DeviceWatch watch(out::DeviceWatch::kForData, TickCount());
  uint32_t least = UINT32_MAX;
  while (out::LinkUp() && SerialStatus(port.commHandle, &counts) && counts.outQueue > 0) {
    // A queue that shrinks is a cutter at work, however slowly.
    if (counts.outQueue < least) {
      if (least != UINT32_MAX) watch.Progress(TickCount());
      least = counts.outQueue;
    }
    PumpMessage();
    WaitMs(PollInterval());
    if (Cancelled() || !watch.Patient(TickCount())) return;
  }
}

int WriteCommByte(const char* data, int length, int flushOnly) {
  if (Cancelled()) return 0;
  PortRecord& port = *G().port;
  if (!out::LinkUp()) return 0;  // the job is ending
  if (length < 0 || !data) length = 0;
  bool onlyFlush = flushOnly == 1;

  if (port.buffer.empty()) {
    ShowMessageBox(G().app->ownerWindow, "Invalid Memory Pointer 1", "WriteCommByte",
                   kMbIconExclamation);
    return 0;
  }

  int64_t count = std::max(port.bufferCount, 0);
  CommandMarks& marks = Marks();
  if (!onlyFlush && count + length < port.bufferSize) {
    // bufferSize may have been raised after the buffer was made.
    EnsureBufferRoom(port, static_cast<size_t>(count + length + 1));
    if (length > 0) std::memcpy(port.buffer.data() + count, data, static_cast<size_t>(length));
    port.bufferCount = static_cast<int32_t>(count + length);
    port.buffer[static_cast<size_t>(port.bufferCount)] = '\0';
    if (length > 0) marks.ends.push_back(port.bufferCount);
    marks.count = port.bufferCount;
    return 1;
  }

  // Send what waits, then take the new data.
  WaitOutputDrained();
  if (Cancelled()) return 0;
  int pending = static_cast<int>(count);
  int sent = 0;
  if (pending > 0) {
    sent = WriteSerial(port.commHandle, port.buffer.data(), pending);
    WaitOutputDrained();
    // Only the bytes the port has not taken are sent again, so nothing
    // reaches the device twice.
    auto keepRest = [&] {
      std::memmove(port.buffer.data(), port.buffer.data() + sent,
                   static_cast<size_t>(pending - sent));
      port.bufferCount = pending - sent;
      port.buffer[static_cast<size_t>(port.bufferCount)] = '\0';
      // The port stopped inside a command unless it stopped where one ended.
      bool atEnd = sent == 0;
      std::vector<int32_t> rest;
      for (int32_t end : marks.ends) {
        if (end == sent) atEnd = true;
        if (end > sent) rest.push_back(end - sent);
      }
      if (sent > 0) marks.midCommand = !atEnd;
      marks.ends = std::move(rest);
      marks.count = port.bufferCount;
      return 0;
    };
    // The device end that went away, or a cutter that takes nothing for
    // longer than the user allows, ends the job (told once).
    out::DeviceWatch watch(out::DeviceWatch::kForData, TickCount());
    while (sent < pending) {
      WaitOutputDrained();
      if (Cancelled() || !out::LinkUp()) return keepRest();
      int took = WriteSerial(port.commHandle, port.buffer.data() + sent, pending - sent);
      sent += took;
      if (took > 0) watch.Progress(TickCount());
      WaitMs(PollInterval());
      if (Cancelled()) return keepRest();
      SendBusyTick();
      if (Cancelled() || (sent < pending && !watch.Patient(TickCount()))) return keepRest();
    }
  }

  port.bufferCount = 0;
  marks = CommandMarks{};
  if (!onlyFlush) {
    EnsureBufferRoom(port, static_cast<size_t>(length) + 1);
    if (length > 0) std::memcpy(port.buffer.data(), data, static_cast<size_t>(length));
    port.bufferCount = length;
    if (length > 0) marks.ends.push_back(length);
  }
  marks.count = port.bufferCount;
  port.buffer[static_cast<size_t>(port.bufferCount)] = '\0';
  return 1;
}

namespace {

// FinishStoppedCommand for a file or parallel port. A file takes the
// commands of its block that were made before the stop: nothing is cut
// while it is written, and it then holds what the job made up to there. A
// parallel port has a cutter behind it, which would go on cutting them: the
// commands it has not taken are dropped, as on a serial port. A write the
// stop interrupted keeps only the rest of its command.
int FinishStoppedFileCommand() {
  PortRecord& port = *G().port;
  FileBlock& f = gFileBlock;
  if (port.fileHandle <= 0 || port.fileHandle != f.handle || f.failed) return 1;
  if (f.cutShort) {
    const size_t keep = !f.startsMidCommand ? 0 : f.ends.empty() ? f.bytes.size() : f.ends.front();
    f.bytes.resize(keep);
    f.ends.clear();
    if (keep > 0) f.ends.push_back(keep);
    f.cutShort = f.startsMidCommand = false;
    return WriteFileBlock();
  }
  if (port.portMode == kPortModeLpt) ClearFileBlock();
  return 1;
}

}  // namespace

int FinishStoppedCommand() {
  PortRecord& port = *G().port;
  if (port.portMode != kPortModeCom) return FinishStoppedFileCommand();
  if (port.buffer.empty() || port.bufferCount <= 0) return 1;
  CommandMarks& marks = Marks();
  int32_t keep = 0;
  if (marks.midCommand) keep = marks.ends.empty() ? port.bufferCount : marks.ends.front();
  keep = std::clamp<int32_t>(keep, 0, port.bufferCount);
  port.bufferCount = keep;
  port.buffer[static_cast<size_t>(keep)] = '\0';
  marks = CommandMarks{};
  if (keep > 0) marks.ends.push_back(keep);
  marks.count = keep;
  return keep > 0 ? WriteCommByte(nullptr, 0, 1) : 1;
}

uint64_t OutputBytesHanded() { return out::BytesHanded(); }

uint64_t OutputBytesWaiting() {
  const PortRecord& port = *G().port;
  if (port.portMode == kPortModeCom) return static_cast<uint64_t>(std::max(port.bufferCount, 0));
  if (port.fileHandle <= 0 || port.fileHandle != gFileBlock.handle) return 0;
  return gFileBlock.bytes.size();
}

uint64_t OutputBytesTaken() {
  const PortRecord& port = *G().port;
  int64_t taken = static_cast<int64_t>(out::BytesHanded()) - out::Unacknowledged();
  SerialQueueCounts counts{};
  if (port.portMode == kPortModeCom && port.commHandle > 0 &&
      SerialGetQueueCounts(port.commHandle, &counts))
    taken -= static_cast<int64_t>(counts.outQueue);
  return taken > 0 ? static_cast<uint64_t>(taken) : 0;
}
