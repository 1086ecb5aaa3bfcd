// The dialogs' state, shared by both backends: what the form shows and what
// the user may do. The backends read it to draw the form (host) or to let
// tests act (scripted); user actions go through the two functions below,
// which deliver the commands a dialog procedure expects at once (they are
// called where messages are dispatched: a message poll).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/api/resources.h"
#include "platform/api/types.h"

struct DialogState {
  DialogTemplate form;
  std::map<int, bool> enabled;                 // by control id
  std::map<int, std::vector<std::string>> lines;  // list boxes, by control id
  std::map<int, std::set<int>> selected;
  std::map<int, int> current;
  bool topmost = false;
  int x = 0, y = 0;
  unsigned changes = 0;  // counts every change, so a host knows when to redraw
};

// The open dialogs, oldest first, and their state (null for one not open).
std::vector<WindowHandle> OpenDialogs();
const DialogState* DialogStateOf(WindowHandle dialog);

// The user selects exactly these lines of list box `id` (the last becomes the
// current line): sends the list box's selection-changed notification, or
// selection-cancelled for an empty selection. False when the dialog, the list
// box or a line does not exist.
bool UserSelectLines(WindowHandle dialog, int id, const std::vector<int>& lines);
// The user presses button `id`: sends its command. False when the button is
// missing or disabled.
bool UserPressButton(WindowHandle dialog, int id);

// Depth of the wait cursor (ShowWaitCursor on minus off).
int WaitCursorDepth();
