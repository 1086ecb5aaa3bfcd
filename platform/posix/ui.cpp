// The program's face on a terminal: message boxes, the tray icon as a status
// line with the job's progress, and the save dialog. Everything goes to
// stderr; stdin is read only when it is a terminal and the program does not
// run in batch mode. On a terminal the status line is rewritten in place;
// otherwise each change of the icon's kind or tip, and each tenth of a job,
// is one line. The job list dialog's text form is in dialog_form.cpp.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/api/messages.h"
#include "platform/api/resources.h"
#include "platform/api/status.h"
#include "platform/api/ui.h"
#include "platform/common/dialog_state.h"
#include "platform/posix/host_internal.h"
#include "platform/posix/host_options.h"

bool Interactive() {
  if (CurrentHostOptions().batch || !::isatty(STDIN_FILENO)) return false;
  // Only a read from the controlling terminal by a background program stops
  // it; a terminal that is not ours to control (no foreground group) reads.
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == ::getpgrp();
}

bool UserCanAnswer() { return Interactive(); }

namespace {

// Styles and answers beyond those the core names.
constexpr unsigned kMbAbortRetryIgnore = 0x02;
constexpr unsigned kMbYesNoCancel = 0x03;
constexpr unsigned kMbRetryCancel = 0x05;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;

// The tray's status line is rewritten in place on a terminal.
bool InPlaceStatus() { return !CurrentHostOptions().batch && ::isatty(STDERR_FILENO); }

void WriteRaw(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t r = ::write(STDERR_FILENO, s.data() + done, s.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    done += static_cast<size_t>(r);
  }
}

// Whether the in-place status line is on the screen (without a line feed).
bool gStatusShown = false;

// Everything else written to the terminal first takes the status line away;
// the next change of the tray draws it again.
void WriteErr(const std::string& s) {
  if (gStatusShown) {
    WriteRaw("\r\033[K");
    gStatusShown = false;
  }
  WriteRaw(s);
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || (more == 1 && c < 0xC2)) return false;
    for (int k = 1; k <= more; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

// The program's texts are in the Windows ANSI code page; paths and names from
// this system are UTF-8 already. A text that is not valid UTF-8 is converted.
std::string ForTerminal(const std::string& text) {
  if (ValidUtf8(text)) return text;
  static const char16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  for (char ch : text) {
    unsigned c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && c < 0xA0) c = k80[c - 0x80];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// "caption: text" on one line: line breaks become single blanks.
std::string OneLine(const std::string& caption, const std::string& text) {
  std::string flat;
  bool lastWasBreak = false;
  for (char c : text) {
    bool brk = c == '\n' || c == '\r';
    if (brk && !lastWasBreak) flat.push_back(' ');
    if (!brk) flat.push_back(c);
    lastWasBreak = brk;
  }
  while (!flat.empty() && flat.back() == ' ') flat.pop_back();
  bool blankCaption = caption.find_first_not_of(' ') == std::string::npos;
  return ForTerminal(blankCaption ? flat : caption + ": " + flat);
}

enum ReadResult { kLine, kEnd, kInterrupted };

// One line from the terminal, without its line feed.
ReadResult ReadLine(std::string* line) {
  line->clear();
  for (;;) {
    char c;
    ssize_t r = ::read(STDIN_FILENO, &c, 1);
    if (r < 0 && errno == EINTR) {
      if (HostCloseRequested()) return kInterrupted;
      continue;
    }
    if (r <= 0) return line->empty() ? kEnd : kLine;
    if (c == '\n') return kLine;
    if (c != '\r') line->push_back(c);
  }
}

struct Choice {
  char key;
  const char* label;
  int answer;
};

std::vector<Choice> ChoicesOf(unsigned type) {
  switch (type) {
    case kMbOkCancel: return {{'o', "OK", kIdOk}, {'c', "Cancel", kIdCancel}};
    case kMbAbortRetryIgnore:
      return {{'a', "Abort", kIdAbort}, {'r', "Retry", kIdRetry}, {'i', "Ignore", kIdIgnore}};
    case kMbYesNoCancel: return {{'y', "Yes", kIdYes}, {'n', "No", kIdNo}, {'c', "Cancel", kIdCancel}};
    case kMbYesNo: return {{'y', "Yes", kIdYes}, {'n', "No", kIdNo}};
    case kMbRetryCancel: return {{'r', "Retry", kIdRetry}, {'c', "Cancel", kIdCancel}};
    default: return {};
  }
}

// The answer when nobody is asked: --yes takes the first button, --no the
// cautious one; an OK box just goes on.
int UnaskedAnswer(unsigned type, bool yes) {
  switch (type) {
    case kMbOkCancel: return yes ? kIdOk : kIdCancel;
    case kMbAbortRetryIgnore: return yes ? kIdRetry : kIdAbort;
    case kMbYesNoCancel:
    case kMbYesNo: return yes ? kIdYes : kIdNo;
    case kMbRetryCancel: return yes ? kIdRetry : kIdCancel;
    default: return kIdOk;
  }
}

// Asks on the terminal. Returns false when the question stays unanswered
// (end of input) and sets *answer when it was answered.
bool Prompt(const std::string& question, const std::vector<Choice>& choices, int cautious,
            int* answer) {
  std::string keys, labels;
  for (const Choice& c : choices) {
    labels += (labels.empty() ? "" : " or ") + std::string(c.label);
    keys += (keys.empty() ? "" : "/") + std::string(1, c.key);
  }
  for (;;) {
    WriteErr(question + (choices.empty() ? "[Enter] " : labels + "? [" + keys + "] "));
    std::string line;
    ReadResult r = ReadLine(&line);
    if (r == kInterrupted) {
      WriteErr("\n");
      *answer = cautious;
      return true;
    }
    if (r == kEnd) {
      WriteErr("\n");
      return false;
    }
    if (choices.empty()) {
      *answer = kIdOk;
      return true;
    }
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos) {
      char k = static_cast<char>(std::tolower(static_cast<unsigned char>(line[first])));
      for (const Choice& c : choices)
        if (c.key == k) {
          *answer = c.answer;
          return true;
        }
    }
  }
}

struct TrayState {
  bool shown = false;
  WindowHandle window = nullptr;
  unsigned id = 0;
  uint32_t callbackMessage = 0;
  unsigned icon = 0;
  std::string tip;
  std::string progress;  // the job's progress, shown after the tip
  int progressTenth = -1;  // the last tenth printed as a line (batch)
};
TrayState gTray;

std::string IconName(unsigned id) { return id ? std::to_string(id) : std::string("none"); }

// The icon's kind: idle, busy animation, continue prompt. Printed lines
// follow the kind, not every frame of the animation.
unsigned IconKind(unsigned id) { return id == 400 ? 0 : id / 100; }

void DrawStatusLine() {
  // An open form keeps the terminal: the line would overwrite what is typed.
  if (!OpenDialogs().empty()) return;
  std::string line = "tray: icon " + IconName(gTray.icon) + ", \"" + ForTerminal(gTray.tip) + "\"";
  if (!gTray.progress.empty()) line += "  " + ForTerminal(gTray.progress);
  // Kept within the terminal's width, so that the line can be rewritten.
  struct winsize ws;
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && line.size() >= ws.ws_col)
    line.resize(ws.ws_col - 1);
  WriteErr("\r\033[K" + line);
  gStatusShown = true;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// "Plot files (*.plt)|*.plt|All files|*.*|" -> "Plot files (*.plt), All files"
std::string FilterNames(const std::string& filter) {
  std::string names;
  size_t b = 0;
  for (int k = 0;; ++k) {
    size_t e = filter.find('|', b);
    std::string part = filter.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (k % 2 == 0 && !part.empty()) names += (names.empty() ? "" : ", ") + part;
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return names;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (name.empty() || name[0] == '/' || dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

int ShowMessageBox(WindowHandle, const char* text, const char* caption, unsigned style) {
  std::string t = text ? text : "";
  std::string c = caption ? caption : "";
  unsigned type = style & 0x0F;
  const HostOptions& options = CurrentHostOptions();
  // Once the user asked the program to stop, what it still has to say is
  // said without waiting for a key; a question takes its cautious answer.
  if (HostCloseRequested()) {
    WriteErr(OneLine(c, t) + "\n");
    return UnaskedAnswer(type, false);
  }
  if (Interactive()) {
    std::vector<Choice> choices = ChoicesOf(type);
    WriteErr("\n" + (c.empty() ? std::string{} : ForTerminal(c) + "\n") + ForTerminal(t) + "\n");
    int answer;
    if (Prompt("", choices, UnaskedAnswer(type, false), &answer)) return answer;
    return UnaskedAnswer(type, options.answerYes);
  }
  WriteErr(OneLine(c, t) + "\n");
  return UnaskedAnswer(type, options.answerYes);
}

void ShowHint(const char* text) {
  if (!text || !*text || !::isatty(STDERR_FILENO)) return;
  WriteErr(ForTerminal(text) + "\n");
}

bool NotifyTrayIcon(TrayOperation op, WindowHandle window, unsigned trayId,
                    uint32_t callbackMessage, IconHandle icon, const char* tip) {
  if (op == kTrayDelete) {
    if (gTray.shown) WriteErr("tray: removed\n");
    gTray = TrayState{};
    return true;
  }
  std::string t = tip ? tip : "";
  if (t.size() > kTrayTipMax) t.resize(kTrayTipMax);
  unsigned id = IconResourceId(icon);
  if (gTray.shown && gTray.icon == id && gTray.tip == t) return true;
  bool newKind = !gTray.shown || IconKind(gTray.icon) != IconKind(id) || gTray.tip != t;
  gTray.window = window;
  gTray.id = trayId;
  gTray.callbackMessage = callbackMessage;
  gTray.shown = true;
  gTray.icon = id;
  gTray.tip = t;
  if (InPlaceStatus()) {
    DrawStatusLine();
  } else if (newKind) {
    WriteErr("tray: icon " + IconName(id) + ", \"" + ForTerminal(t) + "\"\n");
  }
  return true;
}

void ShowTrayStatus(const char* text, int tenth) {
  if (!text) {
    gTray.progress.clear();
    gTray.progressTenth = -1;
    if (InPlaceStatus() && gStatusShown) {
      WriteRaw("\n");
      gStatusShown = false;
    }
    return;
  }
  gTray.progress = text;
  if (InPlaceStatus()) {
    DrawStatusLine();
  } else if (tenth > gTray.progressTenth) {
    gTray.progressTenth = tenth;
    WriteErr("progress: " + ForTerminal(gTray.progress) + "\n");
  }
}

void WriteTerminal(const std::string& text) { WriteErr(text); }

bool SendTrayDoubleClick() {
  if (!gTray.shown || !gTray.window) return false;
  SendWindowMessage(gTray.window, gTray.callbackMessage, gTray.id, kMsgLButtonDblClk);
  return true;
}

bool RunSaveDialog(const SaveDialogRequest& request, std::string* chosenPath) {
  const HostOptions& options = CurrentHostOptions();
  std::string title = request.title.empty() ? std::string("Save as") : request.title;
  if (!options.outputFile.empty()) {
    std::string refusal;
    const int chosen = ChooseOutputFile(request.jobName, chosenPath, &refusal);
    if (chosen == kOutputRefused) {
      WriteErr(ForTerminal(title) + ": " + ForTerminal(refusal) + "; cancelled\n");
      return false;
    }
    if (chosen == kOutputExists) {
      // An existing file is replaced only on the user's word: asked on a
      // terminal, --yes itself in batch.
      int answer = options.yesGiven ? kIdYes : kIdNo;
      if (Interactive() &&
          !Prompt(ForTerminal(*chosenPath) + " exists. Replace it? ", ChoicesOf(kMbYesNo), kIdNo,
                  &answer))
        answer = kIdNo;
      if (answer != kIdYes) {
        WriteErr(ForTerminal(title) + ": " + ForTerminal(*chosenPath) +
                 " exists (--yes replaces it); cancelled\n");
        return false;
      }
      NoteOutputChosen(*chosenPath);
    }
    WriteErr(ForTerminal(title) + ": " + ForTerminal(*chosenPath) + "\n");
    return true;
  }
  if (!Interactive()) {
    WriteErr(ForTerminal(title) + ": no output file given (--output); cancelled\n");
    return false;
  }
  std::string dir = request.initialDirectory;
  std::string names = FilterNames(request.filter);
  WriteErr("\n" + ForTerminal(title) + "\n  folder: " + ForTerminal(dir.empty() ? "." : dir) +
           (names.empty() ? std::string{} : "\n  types: " + ForTerminal(names)) + "\n");
  for (;;) {
    std::string def = request.initialFileName;
    WriteErr("File name" + (def.empty() ? std::string{} : " [" + ForTerminal(def) + "]") +
             " ('-' cancels): ");
    std::string line;
    if (ReadLine(&line) != kLine) {
      WriteErr("\n");
      return false;
    }
    size_t b = line.find_first_not_of(" \t");
    size_t e = line.find_last_not_of(" \t");
    std::string name = b == std::string::npos ? std::string{} : line.substr(b, e - b + 1);
    if (name.empty()) name = def;
    if (name.empty() || name == "-") return false;
    std::string path = JoinPath(dir, name);
    if (request.askBeforeOverwrite && IsFile(path)) {
      int answer;
      if (!Prompt(ForTerminal(path) + " exists. Replace it? ", ChoicesOf(kMbYesNo), kIdNo,
                  &answer) ||
          answer != kIdYes) {
        if (HostCloseRequested()) return false;
        continue;
      }
    }
    *chosenPath = path;
    return true;
  }
}
