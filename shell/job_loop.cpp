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

// Removes entry 1 (and its plot data file); listWord then holds the entries left.
// The entry keeps its 'x' until it is marked '*' for the deletion: were it
// waiting (' ') in between, a program stopped there would cut the finished
// job again at its next start.
void RemoveFirstEntry() {
  App().listWord = 1;
  ListOp(kListDeleteFirst);
}

// Ends the program at an unknown port word: the entry goes, the user is told,
// the process counter entry of the port word is removed.
void StopAtUnknownPort() {
  AppRecord& app = App();
  RemoveFirstEntry();
  LoadResourceString(app.resourceLibrary, kStringUnknownPort, app.messageText, kStringBufferSize);
  LoadResourceString(app.resourceLibrary, kStringPortCaption, app.messageCaption, kStringBufferSize);
  ShowExclamation(app.messageText, app.messageCaption);
  std::string key(FieldText(Port().portWord, sizeof Port().portWord));
  UnregisterProcess(key.c_str());
}

void ClearWaitRequest() {
  if (HeaderBlock* header = Job().header) header->setWaitAfterJob(0);
  App().continueGiven = 0;
}

// Blinks the continue question until the user answers (a double click) or
// the window is closed.
void WaitForContinue() {
  AppRecord& app = App();
  app.lastIconTick = TickCount();
  while (!app.continueGiven) {
    PumpMessage();
    if (app.windowClosed) break;
    SendWindowMessage(app.mainWindow, kMsgCommand, kCommandPromptTick, 0);
    if (!app.continueGiven) WaitForEvent(kContinuePollMs);
  }
  ListOp(kListCount);
}

void OutputJob() {
  JobRecord& job = Job();
  AppRecord& app = App();
  if (!job.continuationJob) {
    job.currentX = 0.0;
    job.currentY = 0.0;
  }
  if (!ReadPlotFile()) {
    CopyText(app.messageText, sizeof app.messageText, "Unable to open datafile");
    ShowExclamation(app.messageText, "");
  } else if (!app.windowClosed && !app.cancelJob) {
    // The job's own paths stay untouched while the engine runs: it works on
    // copies, and nothing else frees them before the loop does below.
    BeginJobProgress();
    ProcessJob(job.paths);
    EndJobProgress();
  }
  if (job.paths) {
    FreePaths(job.paths);
    job.paths = nullptr;
  }
}

}  // namespace

int RunJobLoop() {
  AppRecord& app = App();
  JobRecord& job = Job();
  PortRecord& port = Port();
  for (;;) {
    // A cancel meant for an earlier job (a deletion made while the loop
    // waited) must not stop the next one.
    app.cancelJob = 0;
    if (app.windowClosed) return 1;

    if (!ListOp(kListReadFirst)) return 0;
    app.listWord = 1;
    ListOp(kListMarkActive);

    CopyText(port.portName, sizeof port.portName, FieldText(job.listEntry.port, sizeof job.listEntry.port));
    CopyText(port.portWord, sizeof port.portWord, FieldText(job.listEntry.port, sizeof job.listEntry.port));
    // Only the port word is upper-cased: file names on this system are
    // case-sensitive, so the plot data file keeps its name as queued.
    UpperCase(port.portName, sizeof port.portName);

    PortWord word = Classify(port.portName);
    if (word == PortWord::kClos) {
      CloseOutput();
      RemoveFirstEntry();
      if (app.listWord == 0) return 1;
      continue;
    }
    if (word == PortWord::kUnknown) {
      StopAtUnknownPort();
      return 0;
    }

    if (ApplyPortWord(word)) OutputJob();
    // A stop from outside that cut the job short (a signal that ended a
    // blocked write) is seen before the entry's fate is decided.
    PumpMessage();

    ListOp(kListCount);
    if (app.windowClosed) {
      // Ended from outside: the entry keeps its mark, as after any
      // interrupted run, and the next start removes it.
      return 1;
    }
    if (app.cancelJob) {
      // The job was deleted in the job list dialog: its entry is gone already.
      if (app.listWord == 0) return 1;
      app.cancelJob = 0;
      ClearWaitRequest();
      continue;
    }

    RemoveFirstEntry();
    ListOp(kListCount);
    if (app.listWord != 0 && job.header && job.header->waitAfterJob() != 0) WaitForContinue();
    ClearWaitRequest();
    if (app.listWord == 0) return 1;
  }
}
