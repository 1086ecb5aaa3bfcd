// The job loop: always the first entry of the job list, marked while it is
// output, its port word choosing the output, its plot data read and handed to
// the plot engine, then removed; between two jobs, if the job asks for it,
// a wait until the user double-clicks the tray icon.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "output/output.h"
#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/api/resources.h"
#include "platform/api/ui.h"
#include "plotdata/plotdata.h"
#include "queue/queue.h"
#include "records/records.h"
#include "records/text_field.h"
#include "shell/shell.h"

namespace {

constexpr unsigned kStringPortCaption = 1;
constexpr unsigned kStringUnknownPort = 2;
constexpr int kStringBufferSize = 128;
// The continue wait sleeps between two looks at the queue; the prompt's own
// gate (800 ms) sets the blinking pace.
constexpr uint32_t kContinuePollMs = 100;
// The serial buffer made for a COM job holds at most this much at first.
constexpr int32_t kMaxFirstSerialBuffer = 1 << 20;

enum class PortWord { kLpt, kCom, kFile, kCont, kClos, kUnknown };

AppRecord& App() { return *gRecords->app; }
JobRecord& Job() { return *gRecords->job; }
PortRecord& Port() { return *gRecords->port; }

int ListOp(int code) { return JobListOp(App().mainWindow, &Job().listEntry, code, &App().listWord); }

void UpperCase(char* text, size_t size) {
  for (size_t i = 0; i < size && text[i]; ++i)
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

// The first keyword found anywhere in the upper-cased port word, in this order.
PortWord Classify(const char* portName) {
  static const std::pair<const char*, PortWord> kWords[] = {
      {"LPT", PortWord::kLpt},   {"COM", PortWord::kCom},   {"FILE", PortWord::kFile},
      {"CONT", PortWord::kCont}, {"CLOS", PortWord::kClos},
  };
  for (const auto& [word, kind] : kWords)
    if (std::strstr(portName, word)) return kind;
  return PortWord::kUnknown;
}

void ShowExclamation(const char* text, const char* caption) {
  ShowMessageBox(App().ownerWindow, text, caption, kMbOk | kMbIconExclamation);
}

// A new zero-filled serial output buffer of bufferSize + 100 bytes. The size
// comes from option GB of an earlier job and may be 0 or negative (the buffer
// then holds the 100 bytes alone) or huge: the first allocation is bounded,
// since the writer grows the buffer when a line needs more. Returns false
// when memory is short.
bool MakeSerialBuffer(PortRecord& port) {
  std::vector<char>().swap(port.buffer);
  int64_t size = static_cast<int64_t>(std::clamp(port.bufferSize, 0, kMaxFirstSerialBuffer)) + 100;
  try {
    std::vector<char>(static_cast<size_t>(size), '\0').swap(port.buffer);
  } catch (...) {
    return false;
  }
  port.bufferCount = 0;
  return true;
}

// Sets the output up for the port word. Returns false when the job cannot
// be output (its message shown).
bool ApplyPortWord(PortWord word) {
  PortRecord& port = Port();
  JobRecord& job = Job();
  switch (word) {
    case PortWord::kLpt:
      if (char* colon = std::strchr(port.portName, ':')) *colon = '\0';
      port.portMode = kPortModeLpt;
      job.continuationJob = 0;
      port.bufferCount = 0;
      return true;
    case PortWord::kCom:
      port.portMode = kPortModeCom;
      job.continuationJob = 0;
      if (!MakeSerialBuffer(port)) {
        ShowExclamation("Out of memory", " ");
        return false;
      }
      return true;
    case PortWord::kFile:
      port.portMode = kPortModeFile;
      job.continuationJob = 0;
      port.bufferCount = 0;
      return true;
    case PortWord::kCont:
      job.continuationJob = 1;
      return true;
    default:
      return true;
  }
}

// Removes entry 1 (and its plot data file); listWord then holds the entries
// left. The entry keeps its 'x' until it is marked '*' for the deletion: were
// it waiting (' ') in between, a program stopped there would cut the finished
// job again at its next start. False when the list could not be changed (the
// operation's message shown): the loop must not go on, or it would take the
// same entry again.
bool RemoveFirstEntry() {
  App().listWord = 1;
  return ListOp(kListDeleteFirst) != 0;
}

std::string JobName() {
  return EscapedText(FieldText(Job().listEntry.jobName, sizeof Job().listEntry.jobName));
}

// A job that was not cut stays first in the list, waiting, for the next
// start (once its cause is mended). The user is told which job waits.
int KeepFirstEntry(const char* why) {
  App().listWord = 1;
  if (!ListOp(kListMarkWaiting)) return kExitListFailed;
  const std::string text = "The job \"" + JobName() + "\" was not cut" + why +
                           ". It waits first in the job list.";
  ShowExclamation(text.c_str(), "Job not cut");
  return kExitJobKept;
}

// A job that stopped after part of it was sent: its plot data file goes to
// the interrupted jobs, then its entry leaves the list, and the next job may
// follow. Should the file not move, the entry stays marked 'x' (the next
// start tries again) and the run must stop; it is never cut again by itself
// either way. Returns false when the run must stop.
bool KeepPartlyCutJob() {
  std::string kept;
  if (!KeepInterruptedJob(App().ownerWindow, Job().listEntry, &kept)) return false;
  std::string text = "The job \"" + JobName() + "\" stopped after part of it was sent";
  text += kept.empty() ? std::string(".") : "; its plot data file is kept as " + kept + ".";
  ShowExclamation(text.c_str(), "Job interrupted");
  return true;
}

// Ends the program at an unknown port word: the user is told and the process
// counter entry of the port word is removed. The entry is kept: its plot
// data is the user's work, and the word may be a typing error.
int StopAtUnknownPort() {
  AppRecord& app = App();
  LoadResourceString(app.resourceLibrary, kStringUnknownPort, app.messageText, kStringBufferSize);
  LoadResourceString(app.resourceLibrary, kStringPortCaption, app.messageCaption, kStringBufferSize);
  ShowExclamation(app.messageText, app.messageCaption);
  std::string key(FieldText(Port().portWord, sizeof Port().portWord));
  UnregisterProcess(key.c_str());
  return KeepFirstEntry(" (its port word is unknown)");
}

void ClearWaitRequest() {
  if (HeaderBlock* header = Job().header) header->setWaitAfterJob(0);
  App().continueGiven = 0;
}

// Blinks the continue question until the user answers (a double click) or
// the window is closed. With nobody there to answer, the question takes the
// command line's answer at once. False when the run is to stop here.
bool WaitForContinue() {
  AppRecord& app = App();
  if (!UserCanAnswer()) {
    const int answer = ShowMessageBox(app.ownerWindow, "Continue ?", "Cutter",
                                      kMbYesNo | kMbIconQuestion);
    return answer != kIdNo;
  }
  app.lastIconTick = TickCount();
  while (!app.continueGiven) {
    PumpMessage();
    if (app.windowClosed) break;
    SendWindowMessage(app.mainWindow, kMsgCommand, kCommandPromptTick, 0);
    if (!app.continueGiven) WaitForEvent(kContinuePollMs);
  }
  ListOp(kListCount);
  return true;
}

enum class JobEnd {
  kCut,            // every plot and the end of the job sent
  kNoDataFile,     // the entry names no plot data file that exists
  kNothingSent,    // failed or stopped before any byte reached the output
  kPartlySent,     // failed or stopped after bytes went out
};

// The entry names no file at all, or a full path where nothing is: there is
// no work to keep.
bool DataFileMissing() {
  const std::string name(FieldText(Job().listEntry.dataFileName, sizeof Job().listEntry.dataFileName));
  if (name.empty()) return true;
  return IsFullPath(name) && !FileExists(name) && ResolveLinks(name) == name;
}

JobEnd OutputJob() {
  JobRecord& job = Job();
  AppRecord& app = App();
  if (!job.continuationJob) {
    job.currentX = 0.0;
    job.currentY = 0.0;
  }
  ResetOutputCount();
  int result = kJobFailed;
  bool read = ReadPlotFile() != 0;
  if (!read) {
    CopyText(app.messageText, sizeof app.messageText, "Unable to open datafile");
    ShowExclamation(app.messageText, "");
  } else if (!app.windowClosed && !app.cancelJob) {
    // The job's own paths stay untouched while the engine runs: it works on
    // copies, and nothing else frees them before the loop does below.
    BeginJobProgress();
    result = ProcessJob(job.paths);
    EndJobProgress();
  }
  if (job.paths) {
    FreePaths(job.paths);
    job.paths = nullptr;
  }
  if (result == kJobDone) return JobEnd::kCut;
  if (OutputCount() > 0) return JobEnd::kPartlySent;
  if (!read && DataFileMissing()) return JobEnd::kNoDataFile;
  return JobEnd::kNothingSent;
}

// The list is empty: no file, or a count of 0.
bool ListIsEmpty() {
  if (ListOp(kListCount)) return App().listWord == 0;
  char path[kListPathSize];
  if (!LocateListFile(App().mainWindow, path, kListFileName, sizeof path)) return false;
  return ListFileMissing(path) != 0;
}

}  // namespace

int RunJobLoop() {
  AppRecord& app = App();
  JobRecord& job = Job();
  PortRecord& port = Port();
  // A job whose plot data file was missing was skipped: the run then did not
  // cut every job it took.
  int exitCode = kExitDone;
  // A continuation needs the output a job of this run left open.
  bool outputOpen = false;
  for (;;) {
    // A cancel meant for an earlier job (a deletion made while the loop
    // waited) must not stop the next one.
    app.cancelJob = 0;
    if (app.windowClosed) return exitCode;

    if (!ListOp(kListReadFirst)) return ListIsEmpty() ? exitCode : kExitListFailed;
    // A job whose mark cannot be set is not started: the next start would
    // not know it had been cut, and a loop that went on would take it again.
    app.listWord = 1;
    if (!ListOp(kListMarkActive)) return kExitListFailed;

    CopyText(port.portName, sizeof port.portName, FieldText(job.listEntry.port, sizeof job.listEntry.port));
    CopyText(port.portWord, sizeof port.portWord, FieldText(job.listEntry.port, sizeof job.listEntry.port));
    // Only the port word is upper-cased: file names on this system are
    // case-sensitive, so the plot data file keeps its name as queued.
    UpperCase(port.portName, sizeof port.portName);

    PortWord word = Classify(port.portName);
    if (word == PortWord::kClos) {
      CloseOutput();
      outputOpen = false;
      if (!RemoveFirstEntry()) return kExitListFailed;
      if (app.listWord == 0) return exitCode;
      continue;
    }
    // The worst of what happened in the run is its exit code (4 > 3 > 1).
    if (word == PortWord::kUnknown) return std::max(exitCode, StopAtUnknownPort());
    if (word == PortWord::kCont && !outputOpen) {
      ShowExclamation("A continuation job (port word CONT) goes on where the job before it in "
                      "the same run ended; no such job was cut.",
                      "Job not cut");
      return std::max(exitCode, KeepFirstEntry(""));
    }

    JobEnd end = JobEnd::kNothingSent;
    if (ApplyPortWord(word)) end = OutputJob();
    outputOpen = end == JobEnd::kCut;
    // A stop from outside that cut the job short (a signal that ended a
    // blocked write) is seen before the entry's fate is decided.
    PumpMessage();

    if (app.cancelJob && !app.windowClosed) {
      // The job was deleted in the job list dialog: its entry is gone already.
      ListOp(kListCount);
      if (app.listWord == 0) return exitCode;
      app.cancelJob = 0;
      ClearWaitRequest();
      continue;
    }
    switch (end) {
      case JobEnd::kCut:
        break;
      case JobEnd::kNoDataFile:
        // Nothing to cut and nothing to keep: the entry goes, the next job follows.
        exitCode = kExitJobKept;
        break;
      case JobEnd::kNothingSent:
        return std::max(exitCode,
                        KeepFirstEntry(app.windowClosed ? " (the program was stopped)" : ""));
      case JobEnd::kPartlySent:
        // Not cut again, but kept; the jobs after it are cut (the next one
        // opens its port anew) unless the run was stopped.
        exitCode = kExitInterrupted;
        if (!KeepPartlyCutJob()) return kExitInterrupted;
        if (!RemoveFirstEntry()) return kExitListFailed;
        if (app.windowClosed || app.listWord == 0) return exitCode;
        ClearWaitRequest();
        continue;
    }

    if (!RemoveFirstEntry()) return kExitListFailed;
    if (app.windowClosed) return exitCode;
    ListOp(kListCount);
    if (app.listWord != 0 && job.header && job.header->waitAfterJob() != 0 && !WaitForContinue())
      return exitCode;  // answered No: the jobs left wait for the next start
    ClearWaitRequest();
    if (app.listWord == 0) return exitCode;
  }
}
