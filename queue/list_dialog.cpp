// The job list dialog: the jobs of CUTTER.DAT by name, the one being output
// marked, with to-front, delete and delete-all. It does not block: it stays
// open while the job goes on, and its end is posted to the window that
// opened it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/dialog.h"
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
  JobListEntry entry{};
  int16_t listWord = static_cast<int16_t>(line + 1);
  JobListOp(gDialog, &entry, kListSwapFirst, &listWord);
  FillJobList(gDialog);
  Enable(kButtonFront, false);
  Enable(kButtonDelete, false);
}

void PressDelete() {
  std::vector<int> selected = ListBoxSelection(gDialog, kListBox);
  int lines = ListBoxLineCount(gDialog, kListBox);
  if (selected.empty()) return;
  ShowWaitCursor(true);
  JobListEntry entry{};
  int16_t listWord = 0;
  if (static_cast<int>(selected.size()) == lines) {
    JobListOp(gDialog, &entry, kListDeleteAll, &listWord);
    CancelRunningJobIfRemoved(true);
  } else {
    bool firstAlone = selected.size() == 1 && selected[0] == 0;
    if (firstAlone && gRecords && gRecords->app) gRecords->app->cancelJob = 1;
    // From the last line up, so that the numbers of the rest stay valid.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
      listWord = static_cast<int16_t>(*it + 1);
      JobListOp(gDialog, &entry, kListMarkDelete, &listWord);
    }
    JobListOp(gDialog, &entry, kListDeleteMarked, &listWord);
    CancelRunningJobIfRemoved(selected[0] == 0);
  }
  FillJobList(gDialog);
  SetButtonsForCount(ListBoxLineCount(gDialog, kListBox));
  ShowWaitCursor(false);
}

void PressDeleteAll() {
  ShowWaitCursor(true);
  JobListEntry entry{};
  int16_t listWord = 0;
  JobListOp(gDialog, &entry, kListDeleteAll, &listWord);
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
  JobListEntry entry{};
  int16_t count = 0;
  if (!JobListOp(dialog, &entry, kListCount, &count)) return 0;
  for (int16_t n = 1; n <= count && n > 0; ++n) {
    int16_t listWord = n;
    if (!JobListOp(dialog, &entry, kListRead, &listWord)) continue;
    bool active = entry.status == kEntryActive;
    if (active && n == 1) firstEntryActive = 1;
    std::string name(FieldText(entry.jobName, sizeof entry.jobName));
    std::string line = (active ? "* " : "  ") + name;
    ListBoxAddLine(dialog, kListBox, line.c_str());
  }
  return 1;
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
