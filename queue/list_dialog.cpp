// The job list dialog: the jobs of CUTTER.DAT by name, the one being output
// marked, with to-front, delete and delete-all. It does not block: it stays
// open while the job goes on, and its end is posted to the window that
// opened it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/dialog.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "queue/queue.h"
#include "records/records.h"
#include "records/text_field.h"

namespace {

constexpr unsigned kListDialogTemplate = 20000;
constexpr int kListBox = 101;
constexpr int kButtonFront = 102;
constexpr int kButtonDelete = 103;
constexpr int kButtonDeleteAll = 104;
constexpr int kButtonContinue = 105;
constexpr int kButtonClose = 3;

WindowHandle gDialog = nullptr;
WindowHandle gNotify = nullptr;
// The entries as the lines show them: a button acts on the entry the user
// saw, wherever it is in the list by the time the button is pressed.
std::vector<JobListEntry> gShown;
// The dialog is changing the list itself (it refills when done).
bool gActing = false;

bool SameJob(const JobListEntry& a, const JobListEntry& b) {
  return std::memcmp(a.port, b.port, sizeof a.port) == 0 &&
         std::memcmp(a.dataFileName, b.dataFileName, sizeof a.dataFileName) == 0 &&
         std::memcmp(a.jobName, b.jobName, sizeof a.jobName) == 0;
}

// Where the entry shown on `line` is in `now` (1 = first), 0 when it is gone.
// Of several equal entries, the k-th shown is the k-th in the list.
int CurrentNumber(const std::vector<JobListEntry>& now, int line) {
  if (line < 0 || line >= static_cast<int>(gShown.size())) return 0;
  int occurrence = 0;
  for (int j = 0; j < line; ++j)
    if (SameJob(gShown[static_cast<size_t>(j)], gShown[static_cast<size_t>(line)])) ++occurrence;
  for (size_t i = 0; i < now.size(); ++i)
    if (SameJob(now[i], gShown[static_cast<size_t>(line)]) && occurrence-- == 0)
      return static_cast<int>(i) + 1;
  return 0;
}

void Enable(int id, bool on) { EnableDialogItem(gDialog, id, on); }

// Ends the dialog with `result` and tells the window that opened it.
void EndListDialog(int result) {
  WindowHandle dialog = gDialog;
  gDialog = nullptr;
  listDialogOpen = 0;
  CloseDialog(dialog);
  PostWindowMessage(gNotify, kMsgListDialogDone, static_cast<uintptr_t>(result), 0);
}

// The running job is entry 1 while it carries the active mark. Deleting it
// stops its output at once: the dialog stays open while the job goes on, so
// waiting for the dialog to close would keep cutting a deleted job.
void CancelRunningJobIfRemoved(bool firstRemoved) {
  if (firstRemoved && firstEntryActive && gRecords && gRecords->app) gRecords->app->cancelJob = 1;
}

void SetButtonsForCount(int lines) {
  Enable(kButtonFront, lines > 1 && !firstEntryActive);
  Enable(kButtonDelete, lines > 0);
  Enable(kButtonDeleteAll, lines > 0);
  Enable(kButtonContinue, lines > 0);
}

void PressFront() {
  int line = ListBoxCurrentLine(gDialog, kListBox);
  if (line < 0) return;
  gActing = true;
  std::vector<JobListEntry> now;
  const int n = ReadAllEntries(gDialog, &now) ? CurrentNumber(now, line) : 0;
  // No job goes before one that is being cut (it may have started since
  // the lines were drawn).
  if (n > 1 && now[0].status != kEntryActive) {
    JobListEntry entry{};
    int16_t listWord = static_cast<int16_t>(n);
    JobListOp(gDialog, &entry, kListSwapFirst, &listWord);
  }
  gActing = false;
  FillJobList(gDialog);
  Enable(kButtonFront, false);
  Enable(kButtonDelete, false);
}

// Deletes the entries shown on `selected` (line indexes) that are still in
// the list; returns whether entry 1 went while it was being output or alone.
bool DeleteShown(const std::vector<int>& selected) {
  bool runningRemoved = false;
  gActing = true;
  std::vector<JobListEntry> now;
  std::vector<int> numbers;
  if (ReadAllEntries(gDialog, &now))
    for (int line : selected)
      if (int n = CurrentNumber(now, line)) numbers.push_back(n);
  if (!numbers.empty()) {
    std::sort(numbers.begin(), numbers.end());
    const bool firstAlone = selected.size() == 1 && numbers.front() == 1;
    runningRemoved = numbers.front() == 1 && (now[0].status == kEntryActive || firstAlone);
    // The running job stops before the list changes under it.
    if (runningRemoved && gRecords && gRecords->app) gRecords->app->cancelJob = 1;
    // Only the entries the user saw are marked: one queued meanwhile stays,
    // even when every line was selected.
    JobListEntry entry{};
    int16_t listWord = 0;
    bool marked = true;
    for (auto it = numbers.rbegin(); it != numbers.rend() && marked; ++it) {
      listWord = static_cast<int16_t>(*it);
      marked = JobListOp(gDialog, &entry, kListMarkDelete, &listWord) != 0;
    }
    if (marked) JobListOp(gDialog, &entry, kListDeleteMarked, &listWord);
  }
  gActing = false;
  return runningRemoved;
}

void PressDelete() {
  std::vector<int> selected = ListBoxSelection(gDialog, kListBox);
  if (selected.empty()) return;
  ShowWaitCursor(true);
  DeleteShown(selected);
  FillJobList(gDialog);
  SetButtonsForCount(ListBoxLineCount(gDialog, kListBox));
  ShowWaitCursor(false);
}

// Every job the dialog shows goes; one queued since it was last drawn stays
// (nobody chose to delete it).
void PressDeleteAll() {
  ShowWaitCursor(true);
  std::vector<int> all(gShown.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  if (!all.empty()) DeleteShown(all);
  CancelRunningJobIfRemoved(true);
  ShowWaitCursor(false);
  EndListDialog(0);
}

void OnSelectionChanged(uint16_t notification) {
  if (notification == kLbnSelCancel) {
    Enable(kButtonFront, false);
    Enable(kButtonDelete, false);
    return;
  }
  if (notification != kLbnSelChange) return;
  if (ListBoxSelection(gDialog, kListBox).size() > 1) {
    Enable(kButtonFront, false);
    Enable(kButtonDelete, true);
  } else {
    Enable(kButtonDelete, true);
    if (!firstEntryActive) Enable(kButtonFront, true);
  }
}

void OnInit(WindowHandle dialog) {
  gDialog = dialog;
  if (!FillJobList(dialog)) {
    EndListDialog(0);
    return;
  }
  SetDialogTopmost(dialog);
  Enable(kButtonFront, false);
  Enable(kButtonDelete, false);
  int sw, sh, dw, dh;
  ScreenSize(&sw, &sh);
  DialogSize(dialog, &dw, &dh);
  int x = (sw - dw) / 2, y = (sh - dh) / 3;
  MoveDialog(dialog, x < 1 ? 0 : x, y < 1 ? 0 : y);
  listDialogOpen = 1;
  firstEntryDeleted = 0;
}

intptr_t ListDialogProc(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  if (message == kMsgInitDialog) {
    OnInit(dialog);
    return 1;
  }
  if (message != kMsgCommand || dialog != gDialog) return 0;
  switch (CommandId(wParam)) {
    case kListBox: OnSelectionChanged(CommandNotification(wParam)); return 1;
    case kButtonFront: PressFront(); return 1;
    case kButtonDelete: PressDelete(); return 1;
    case kButtonDeleteAll: PressDeleteAll(); return 1;
    case kButtonContinue: EndListDialog(1); return 1;
    case kButtonClose: EndListDialog(0); return 1;
    default: return 0;
  }
}

}  // namespace

int FillJobList(WindowHandle dialog) {
  firstEntryActive = 0;
  ListBoxReset(dialog, kListBox);
  // The whole list in one read under its lock: counting first and reading
  // entry by entry could mix two states of a list that changes meanwhile.
  std::vector<JobListEntry> entries;
  gShown.clear();
  if (!ReadAllEntries(dialog, &entries)) return 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const JobListEntry& entry = entries[i];
    bool active = entry.status == kEntryActive;
    if (active && i == 0) firstEntryActive = 1;
    std::string name = EscapedText(FieldText(entry.jobName, sizeof entry.jobName));
    std::string line = (active ? "* " : "  ") + name;
    ListBoxAddLine(dialog, kListBox, line.c_str());
  }
  gShown = std::move(entries);
  return 1;
}

void WatchListDialog() {
  // About once a second: a look reads the whole list under its lock.
  constexpr uint32_t kLookEveryMs = 1000;
  static uint32_t lastLook = 0;
  if (!gDialog || gActing) return;
  const uint32_t now = TickCount();
  if (now - lastLook < kLookEveryMs) return;
  lastLook = now;
  std::vector<JobListEntry> entries;
  // A list that cannot be read now is told when the user acts on it.
  if (!ReadAllEntries(gDialog, &entries, /*quiet=*/true)) return;
  const bool same = std::equal(entries.begin(), entries.end(), gShown.begin(), gShown.end(),
                               [](const JobListEntry& a, const JobListEntry& b) {
                                 return a.status == b.status && SameJob(a, b);
                               });
  if (!same) RefreshListDialog();
}

void RefreshListDialog() {
  if (!gDialog || gActing) return;
  FillJobList(gDialog);
  // The selection went with the old lines.
  const int lines = ListBoxLineCount(gDialog, kListBox);
  Enable(kButtonFront, false);
  Enable(kButtonDelete, false);
  Enable(kButtonDeleteAll, lines > 0);
  Enable(kButtonContinue, lines > 0);
}

int ListDialog(ModuleHandle library, WindowHandle notify) {
  if (listDialogOpen || gDialog) return 0;
  gNotify = notify;
  WindowHandle dialog = OpenDialog(library, kListDialogTemplate, ListDialogProc);
  // A dialog that could not be filled has ended already (and said so).
  return dialog && gDialog == dialog ? 1 : 0;
}

void CloseListDialog() {
  if (!gDialog) return;
  WindowHandle dialog = gDialog;
  gDialog = nullptr;
  listDialogOpen = 0;
  CloseDialog(dialog);
}

WindowHandle ListDialogWindow() { return gDialog; }
