// Dialogs as windows of the in-process queue, with their controls' state.
// Shared by both backends; what differs (drawing, where user actions come
// from, the screen's size) lives in the backends.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/api/dialog.h"
#include "platform/api/messages.h"
#include "platform/common/dialog_state.h"

namespace {

// Process-wide registry of the dialogs that are open. The serial number and the wait-cursor depth
// are shared by all of them.
struct Dialogs {
  // Kept in the order opened. Each state sits behind a unique_ptr, so a pointer returned by Find
  // stays valid while the vector grows.
  std::vector<std::pair<WindowHandle, std::unique_ptr<DialogState>>> open;
  unsigned serial = 0;
  int waitCursor = 0;
};
// A function-local static, so the registry is built on first use.
Dialogs& D() {
  static Dialogs d;
  return d;
}

// Linear search. A null or closed handle yields null, and every item function below then does
// nothing or returns its empty value.
DialogState* Find(WindowHandle dialog) {
  if (!dialog) return nullptr;
  for (auto& [h, s] : D().open)
    if (h == dialog) return s.get();
  return nullptr;
}

// Returns the first template control with that id, or null. Callers use it to refuse ids the form
// does not hold.
const DialogControl* Control(const DialogState& s, int id) {
  for (const DialogControl& c : s.form.controls)
    if (c.id == id) return &c;
  return nullptr;
}

// A dialog's window procedure is registered under a class name of its own.
std::string ClassFor(unsigned templateId, unsigned serial) {
  // For example, template 101 opened as the third dialog gives "#dialog-101-3". Because the serial
  // rises on every open, reopening the same template registers a fresh class instead of colliding
  // with an earlier one.
  return "#dialog-" + std::to_string(templateId) + "-" + std::to_string(serial);
}

}  // namespace

// Returns null for a null procedure, a missing template, or a failed class registration or window
// creation. Every control starts enabled.
WindowHandle OpenDialog(ModuleHandle module, unsigned templateId, WindowProc proc) {
  auto state = std::make_unique<DialogState>();
  if (!proc || !LoadResourceDialog(module, templateId, &state->form)) return nullptr;
  for (const DialogControl& c : state->form.controls) state->enabled[c.id] = true;
  // The serial is bumped before registration, so a failed open still uses up its number.
  std::string cls = ClassFor(templateId, ++D().serial);
  if (!RegisterWindowClass(cls.c_str(), proc)) return nullptr;
  WindowHandle h = CreateHiddenWindow(cls.c_str(), state->form.caption.c_str());
  if (!h) return nullptr;
  // The state is recorded before kMsgInitDialog is sent, so the procedure can already fill list
  // boxes and enable items while it initialises. Sent earlier, Find would return null and those
  // calls would be ignored.
  D().open.emplace_back(h, std::move(state));
  SendWindowMessage(h, kMsgInitDialog, 0, 0);
  return h;
}

void CloseDialog(WindowHandle dialog) {
  auto& open = D().open;
  auto it = std::find_if(open.begin(), open.end(), [&](auto& p) { return p.first == dialog; });
  if (it == open.end()) return;
  // Forgotten first: the procedure's destruction handling sees it closed.
  open.erase(it);
  DestroyHiddenWindow(dialog);
}

bool DialogOpen(WindowHandle dialog) { return Find(dialog) != nullptr; }

void EnableDialogItem(WindowHandle dialog, int id, bool enable) {
  DialogState* s = Find(dialog);
  if (!s || !Control(*s, id)) return;
  // Counts only a real change, so a host redraws only when the form differs.
  if (s->enabled[id] != enable) ++s->changes;
  s->enabled[id] = enable;
}

bool DialogItemEnabled(WindowHandle dialog, int id) {
  DialogState* s = Find(dialog);
  if (!s || !Control(*s, id)) return false;
  return s->enabled[id];
}

// Does not check the id against the template. current -1 means no current line.
void ListBoxReset(WindowHandle dialog, int id) {
  DialogState* s = Find(dialog);
  if (!s) return;
  s->lines[id].clear();
  s->selected[id].clear();
  s->current[id] = -1;
  ++s->changes;
}

void ListBoxAddLine(WindowHandle dialog, int id, const char* line) {
  DialogState* s = Find(dialog);
  if (!s) return;
  s->lines[id].push_back(line ? line : "");
  ++s->changes;
}

// operator[] creates an empty entry for an id not seen before, which counts as 0 lines.
int ListBoxLineCount(WindowHandle dialog, int id) {
  DialogState* s = Find(dialog);
  return s ? static_cast<int>(s->lines[id].size()) : 0;
}

std::vector<int> ListBoxSelection(WindowHandle dialog, int id) {
  DialogState* s = Find(dialog);
  if (!s) return {};
  const std::set<int>& sel = s->selected[id];
  return {sel.begin(), sel.end()};
}

// Gives -1 while the list is empty, even when an older current line is still stored.
int ListBoxCurrentLine(WindowHandle dialog, int id) {
  DialogState* s = Find(dialog);
  if (!s || s->lines[id].empty()) return -1;
  auto it = s->current.find(id);
  return it == s->current.end() ? -1 : it->second;
}

void SetDialogTopmost(WindowHandle dialog) {
  if (DialogState* s = Find(dialog)) s->topmost = true;
}

// Both out pointers must be non-null. An unknown dialog gives 0 by 0.
void DialogSize(WindowHandle dialog, int* width, int* height) {
  DialogState* s = Find(dialog);
  *width = s ? s->form.width : 0;
  *height = s ? s->form.height : 0;
}

void MoveDialog(WindowHandle dialog, int x, int y) {
  if (DialogState* s = Find(dialog)) {
    s->x = x;
    s->y = y;
  }
}

// On and off calls nest: two ons and one off leave a depth of 1.
void ShowWaitCursor(bool on) { D().waitCursor += on ? 1 : -1; }
int WaitCursorDepth() { return D().waitCursor; }

std::vector<WindowHandle> OpenDialogs() {
  std::vector<WindowHandle> out;
  for (auto& p : D().open) out.push_back(p.first);
  return out;
}

const DialogState* DialogStateOf(WindowHandle dialog) { return Find(dialog); }

// Every index is checked before anything changes, so one bad index leaves the state untouched.
// Duplicates merge into the set. For example, {4, 1, 4} selects {1, 4} with 4 current. An empty
// selection keeps the previous current line.
bool UserSelectLines(WindowHandle dialog, int id, const std::vector<int>& lines) {
  DialogState* s = Find(dialog);
  if (!s) return false;
  const DialogControl* c = Control(*s, id);
  if (!c || c->kind != ControlKind::kListBox) return false;
  int count = static_cast<int>(s->lines[id].size());
  for (int line : lines)
    if (line < 0 || line >= count) return false;
  s->selected[id] = std::set<int>(lines.begin(), lines.end());
  if (!lines.empty()) s->current[id] = lines.back();
  ++s->changes;
  uint16_t note = lines.empty() ? kLbnSelCancel : kLbnSelChange;
  SendWindowMessage(dialog, kMsgCommand, CommandParam(static_cast<uint16_t>(id), note), 0);
  return true;
}

// Sends the button's command with notification 0. A disabled button sends nothing and gives false.
bool UserPressButton(WindowHandle dialog, int id) {
  DialogState* s = Find(dialog);
  if (!s) return false;
  const DialogControl* c = Control(*s, id);
  if (!c || c->kind != ControlKind::kButton || !s->enabled[id]) return false;
  SendWindowMessage(dialog, kMsgCommand, CommandParam(static_cast<uint16_t>(id), 0), 0);
  return true;
}
