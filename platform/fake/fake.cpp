// The scripted backend.
#include "platform/fake/fake.h"

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "platform/api/host.h"
#include "platform/api/resources.h"
#include "platform/common/backend.h"
#include "platform/fake/fake_faults.h"

namespace {

// All scripted state, replaced wholesale by Reset. timed is keyed by virtual tick and polled by
// absolute poll count, and in both multimaps actions with equal keys keep the order they were
// added. Message boxes take answers from the front.
struct World {
  std::string windir;
  bool windirFails = false;
  std::string programPath;
  uint32_t clock = 0;
  std::multimap<uint32_t, std::function<void()>> timed;
  std::multimap<long, std::function<void()>> polled;
  long pollCount = 0;
  std::vector<fake::Box> boxes;
  std::vector<std::string> hints;
  std::deque<int> answers;
  std::vector<fake::Tray> tray;
  std::vector<SaveDialogRequest> saves;
  bool saveChosen = false;
  std::string savePath;
  bool otherInstance = false;
  bool userAnswers = true;
  int beeps = 0;
  WindowHandle eventWindow = nullptr;
};

World& W() {
  static World w;
  return w;
}

// Returns a new empty directory written with forward slashes, or an empty string when none could
// be made. On Windows up to 100 random names are tried, and create_directory succeeds only for a
// name that is new.
std::string MakeTempDir() {
#ifdef _WIN32
  // No mkdtemp here: a random name, made only if it is new.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path dir = base / ("bladerun-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(dir, ec)) return dir.generic_string();
  }
  return {};
#else
  // mkdtemp rewrites the XXXXXX in place, hence the writable NUL-terminated copy.
  std::string base = std::filesystem::temp_directory_path() / "bladerun-test-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return {};
  return buf.data();
#endif
}

// Runs every timed action that is due.
void RunDue() {
  // Each action is moved out and erased before it runs, so it may schedule more actions or advance
  // the clock. The loop rereads the earliest entry, so anything that becomes due meanwhile also
  // runs now.
  World& w = W();
  while (!w.timed.empty() && w.timed.begin()->first <= w.clock) {
    auto action = std::move(w.timed.begin()->second);
    w.timed.erase(w.timed.begin());
    action();
  }
}

}  // namespace

namespace fake {

// The temporary Windows directory this backend made last; removed when the
// next world starts and when the process ends, so test runs leave no litter.
static std::string& OwnTempDir() {
  static std::string dir;
  return dir;
}

static void RemoveOwnTempDir() {
  // Removal errors are swallowed through the error_code, and the stored path is cleared either
  // way.
  std::error_code ec;
  if (!OwnTempDir().empty()) std::filesystem::remove_all(OwnTempDir(), ec);
  OwnTempDir().clear();
}

void Reset() {
  World& w = W();
  // The path's storage is made before the exit handler is registered, so it
  // is still alive when the handler runs.
  static const bool cleanupAtExit = [] {
    OwnTempDir();
    return std::atexit(RemoveOwnTempDir) == 0;
  }();
  (void)cleanupAtExit;
  // The previous directory and any injected file faults go before the world is replaced, so
  // nothing from an earlier test carries over.
  RemoveOwnTempDir();
  ClearFileFaults();
  w = World{};
  w.windir = MakeTempDir();
  OwnTempDir() = w.windir;
  const char* build = std::getenv("BLADERUN_BUILD_DIR");
  // SearchFile looks in the program's directory first, so this path decides where the program's
  // files are found.
  std::string dir = build ? build : std::filesystem::current_path().string();
  w.programPath = dir + "/bladerun";
}

std::string WindowsDir() { return W().windir; }
void SetWindowsDirectory(const std::string& dir) {
  W().windir = dir;
  W().windirFails = dir.empty();
}
void SetProgramPath(const std::string& path) { W().programPath = path; }

uint32_t Now() { return W().clock; }
void AdvanceClock(uint32_t ms) {
  W().clock += ms;
  RunDue();
}
void At(uint32_t tick, std::function<void()> action) { W().timed.emplace(tick, std::move(action)); }
void AtPoll(int n, std::function<void()> action) {
  // n counts from the current poll. BackendPollEvents increments the count before checking, so n =
  // 1 runs at the next poll.
  W().polled.emplace(W().pollCount + n, std::move(action));
}

const std::vector<Box>& Boxes() { return W().boxes; }
void ClearBoxes() { W().boxes.clear(); }
const std::vector<std::string>& Hints() { return W().hints; }
void AnswerNextBox(int answer) { W().answers.push_back(answer); }

const std::vector<Tray>& TrayCalls() { return W().tray; }

const std::vector<SaveDialogRequest>& SaveDialogs() { return W().saves; }
void AnswerSaveDialog(bool chosen, const std::string& path) {
  W().saveChosen = chosen;
  W().savePath = path;
}

void SetOtherInstanceRunning(bool running) { W().otherInstance = running; }
void SetUserCanAnswer(bool can) { W().userAnswers = can; }
WindowHandle OutsideEventWindow() { return W().eventWindow; }
int BeepCount() { return W().beeps; }

}  // namespace fake

// ---- platform services ----

std::string WindowsDirectory() {
  if (W().windirFails) return {};
  // Before any Reset the directory is empty, and the first query starts a world.
  // SetWindowsDirectory with an empty string sets windirFails instead, so the failure persists.
  if (W().windir.empty()) fake::Reset();
  return W().windir;
}

std::string ProgramPath() {
  if (W().programPath.empty()) fake::Reset();
  return W().programPath;
}

uint32_t TickCount() { return W().clock; }

void WaitForEvent(uint32_t maxMs, int /*commHandle*/) {
  World& w = W();
  // Jump to the deadline, or to the first scripted event before it.
  uint32_t target = w.clock + maxMs;
  if (!w.timed.empty() && w.timed.begin()->first < target)
    target = std::max(w.timed.begin()->first, w.clock);
  if (maxMs > 0 && target == w.clock) target = w.clock + 1;  // always make progress
  w.clock = target;
  RunDue();
}

void SetOutsideEventWindow(WindowHandle window) { W().eventWindow = window; }

// Both names are ignored; only the scripted flag decides.
bool ClaimSingleInstance(const char*, const char*) { return !W().otherInstance; }

void Beep(unsigned) { ++W().beeps; }

// Scripted runs have no signals; an interrupted write does not happen here.
bool BackendStopRequested() { return false; }

void BackendPollEvents() {
  World& w = W();
  // Polled actions run before timed ones at each poll.
  ++w.pollCount;
  while (!w.polled.empty() && w.polled.begin()->first <= w.pollCount) {
    auto action = std::move(w.polled.begin()->second);
    w.polled.erase(w.polled.begin());
    action();
  }
  RunDue();
}

void ShowHint(const char* text) { W().hints.push_back(text ? text : ""); }

int ShowMessageBox(WindowHandle, const char* text, const char* caption, unsigned style) {
  World& w = W();
  w.boxes.push_back({text ? text : "", caption ? caption : "", style});
  // Scripted answers come first. Otherwise a box whose low four style bits are kMbYesNo answers
  // kIdYes, and any other box answers kIdOk.
  if (!w.answers.empty()) {
    int a = w.answers.front();
    w.answers.pop_front();
    return a;
  }
  switch (style & 0x0F) {
    case kMbYesNo: return kIdYes;
    default: return kIdOk;
  }
}

bool NotifyTrayIcon(TrayOperation op, WindowHandle, unsigned id, uint32_t callbackMessage,
                    IconHandle icon, const char* tip) {
  std::string t = tip ? tip : "";
  // The tip is clipped to kTrayTipMax characters and the icon is recorded by its resource number;
  // the call always reports success.
  if (t.size() > kTrayTipMax) t.resize(kTrayTipMax);
  W().tray.push_back({op, id, callbackMessage, IconResourceId(icon), t});
  return true;
}

bool RunSaveDialog(const SaveDialogRequest& request, std::string* chosenPath) {
  World& w = W();
  w.saves.push_back(request);
  // The scripted answer stays in force for every later dialog until it is changed. On cancel
  // chosenPath is left untouched.
  if (!w.saveChosen) return false;
  *chosenPath = w.savePath;
  return true;
}

bool UserCanAnswer() { return W().userAnswers; }
