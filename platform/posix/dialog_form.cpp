// Dialogs on a terminal: an open dialog is drawn as a text form on stderr,
// and the lines typed on stdin become its commands. A line typed while no
// dialog is open is the tray icon's double click (the user's way to open the
// job list). stdin stays in the terminal's line mode, so message box prompts
// and the form read alike; a line is taken only once it is complete.
//
// A form command is a button's key, optionally followed by line numbers:
// "d 2 4" selects lines 2 and 4 and presses the button of key d; "s 2 4"
// only selects; a bare key presses its button on the current selection.
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "numbers/numbers.h"
#include "platform/api/dialog.h"
#include "platform/common/dialog_state.h"
#include "platform/posix/host_internal.h"
#include "platform/posix/host_options.h"

namespace {

constexpr char kSelectKey = 's';

std::string gPending;           // typed, not yet a whole line
bool gInputEnded = false;       // stdin reached its end
WindowHandle gDrawn = nullptr;  // the dialog last drawn, and its change count then
unsigned gDrawnChanges = 0;


struct Key {
  char key;
  const DialogControl* button;
};

// Every button gets a key: the first letter of a word of its text that no
// earlier button took (s is kept for selecting), else any free letter of its
// text, else a digit.
std::vector<Key> ButtonKeys(const DialogState& s) {
  std::vector<Key> keys;
  std::string taken(1, kSelectKey);
  for (const DialogControl& c : s.form.controls) {
    if (c.kind != ControlKind::kButton) continue;
    char key = 0;
    bool wordStart = true;
    for (char ch : c.text) {
      char low = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (wordStart && std::isalpha(static_cast<unsigned char>(ch)) &&
          taken.find(low) == std::string::npos) {
        key = low;
        break;
      }
      wordStart = ch == ' ';
    }
    for (char ch : c.text) {
      char low = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (!key && std::isalpha(static_cast<unsigned char>(ch)) && taken.find(low) == std::string::npos)
        key = low;
    }
    for (char d = '1'; !key && d <= '9'; ++d)
      if (taken.find(d) == std::string::npos) key = d;
    taken.push_back(key);
    keys.push_back({key, &c});
  }
  return keys;
}

const DialogControl* ListBoxOf(const DialogState& s) {
  for (const DialogControl& c : s.form.controls)
    if (c.kind == ControlKind::kListBox) return &c;
  return nullptr;
}

void Draw(WindowHandle dialog, const DialogState& s) {
  std::ostringstream out;
  out << "\n== " << s.form.caption << " ==\n";
  if (const DialogControl* list = ListBoxOf(s)) {
    auto lines = s.lines.find(list->id);
    auto sel = s.selected.find(list->id);
    int n = 0;
    if (lines == s.lines.end() || lines->second.empty()) out << "   (no jobs)\n";
    if (lines != s.lines.end())
      for (const std::string& line : lines->second) {
        bool selected = sel != s.selected.end() && sel->second.count(n);
        out << (selected ? " > " : "   ") << ++n << " " << line << "\n";
      }
  }
  out << "  ";
  for (const Key& k : ButtonKeys(s)) {
    auto en = s.enabled.find(k.button->id);
    bool on = en == s.enabled.end() || en->second;
    out << (on ? "[" : "(") << k.key << (on ? "] " : ") ") << k.button->text << "  ";
  }
  out << "\n  " << kSelectKey
      << " N.. selects lines; a key with line numbers selects them and presses; (x) is off\n> ";
  WriteTerminal(out.str());
  gDrawn = dialog;
  gDrawnChanges = s.changes;
}

void FormCommand(WindowHandle dialog, const std::string& line) {
  const DialogState* s = DialogStateOf(dialog);
  if (!s) return;
  std::istringstream in(line);
  std::string word;
  if (!(in >> word)) {
    Draw(dialog, *s);
    return;
  }
  char key = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
  // "d2" reads as "d 2". Every word after the key must be a whole number; a
  // number no line has (however large) selects nothing.
  std::vector<std::string> words;
  if (word.size() > 1) words.push_back(word.substr(1));
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<int> numbers;
  for (const std::string& w : words) {
    int32_t n = 0;
    if (ReadInt32(w.data(), w.data() + w.size(), &n) != w.size()) {
      WriteTerminal("  \"" + w + "\" is no line number\n> ");
      return;
    }
    numbers.push_back(n <= 0 ? -1 : n - 1);
  }
  const DialogControl* list = ListBoxOf(*s);
  if (!numbers.empty() || key == kSelectKey) {
    if (!list || !UserSelectLines(dialog, list->id, numbers)) {
      WriteTerminal("  no such line\n> ");
      return;
    }
    if (key == kSelectKey) {
      if (DialogStateOf(dialog)) Draw(dialog, *DialogStateOf(dialog));
      return;
    }
  }
  s = DialogStateOf(dialog);
  if (!s) return;
  for (const Key& k : ButtonKeys(*s)) {
    if (k.key != key) continue;
    if (!UserPressButton(dialog, k.button->id)) WriteTerminal("  \"" + k.button->text + "\" is off\n> ");
    if (const DialogState* now = DialogStateOf(dialog)) {
      Draw(dialog, *now);
    } else {
      WriteTerminal("== closed ==\n");
    }
    return;
  }
  WriteTerminal("  unknown key\n> ");
}

// Takes whatever stdin holds without waiting.
void ReadPending() {
  for (;;) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) break;
    char buf[256];
    ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      gInputEnded = true;
      break;
    }
    gPending.append(buf, static_cast<size_t>(r));
  }
}

// The complete lines typed so far.
std::vector<std::string> TakeLines() {
  ReadPending();
  std::vector<std::string> lines;
  for (size_t nl; (nl = gPending.find('\n')) != std::string::npos;) {
    std::string line = gPending.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    gPending.erase(0, nl + 1);
  }
  return lines;
}

}  // namespace

void ScreenSize(int* width, int* height) {
  // The form is not placed on a terminal; a screen of the original's size
  // keeps the dialog's own placement arithmetic meaningful.
  *width = 640;
  *height = 480;
}

bool TerminalInputWanted() { return !gInputEnded && Interactive(); }

void BufferTerminalInput() {
  if (TerminalInputWanted()) ReadPending();
}

void PollTerminalInput() {
  if (gInputEnded || !Interactive()) return;
  std::vector<WindowHandle> open = OpenDialogs();
  WindowHandle dialog = open.empty() ? nullptr : open.back();
  // A form whose content changed (a refill, buttons) is drawn again.
  if (dialog) {
    const DialogState* s = DialogStateOf(dialog);
    if (s && (dialog != gDrawn || s->changes != gDrawnChanges)) Draw(dialog, *s);
  }
  for (const std::string& line : TakeLines()) {
    open = OpenDialogs();
    dialog = open.empty() ? nullptr : open.back();
    if (dialog) {
      FormCommand(dialog, line);
    } else if (!SendTrayDoubleClick()) {
      WriteTerminal("(no job list to show)\n");
    }
  }
}
