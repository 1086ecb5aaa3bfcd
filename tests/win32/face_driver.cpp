// Drives bladerun.exe's face from outside, as a user at the desktop would,
// for the wine stage (scripts/wine-test.sh). A console program:
//
//   face_driver list-delete NAME [HOLD_MS]
//                                  double-clicks the tray icon (its callback
//                                  message), finds the job list dialog, prints
//                                  its lines (and "dialog open", then waits
//                                  HOLD_MS for a screenshot), selects the job
//                                  NAME, presses Delete, prints the lines
//                                  again and presses Continue
//   face_driver answer TEXT [HOLD_MS]
//                                  waits for a message box of bladerun whose
//                                  text holds TEXT, prints its caption and
//                                  text, waits HOLD_MS (for a screenshot) and
//                                  presses its OK button
//
// Each waits at most 60 s for what it looks for. Exit code 0 when every step
// went as a user would see it, 1 otherwise (with the reason on stderr).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The main window and its tray icon as the program makes them.
constexpr const char* kMainClass = "CUTTERClass";
constexpr const char* kMainTitle = "KACutter";
constexpr UINT kTrayCallback = 2025;
constexpr WPARAM kTrayIconId = 1;
// The job list dialog's controls.
constexpr int kJobList = 101;
constexpr int kDeleteSelected = 103;
constexpr int kContinue = 105;

constexpr DWORD kPatienceMs = 60000;

int Fail(const std::string& why) {
  std::fprintf(stderr, "face_driver: %s\n", why.c_str());
  return 1;
}

std::string ClassOf(HWND hwnd) {
  char name[256] = {};
  ::GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::string TextOf(HWND hwnd) {
  char text[1024] = {};
  // Across processes WM_GETTEXT is carried over by the system.
  ::SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
  return text;
}

HWND WaitForMainWindow() {
  for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < kPatienceMs; ::Sleep(100))
    if (HWND hwnd = ::FindWindowA(kMainClass, kMainTitle)) return hwnd;
  return nullptr;
}

// The visible dialog windows of process `pid`.
std::vector<HWND> DialogsOf(DWORD pid) {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{pid, {}};
  ::EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(hwnd, &owner);
        if (owner == s->pid && ::IsWindowVisible(hwnd) && ClassOf(hwnd) == "#32770") s->found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  ::EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// Waits for a dialog of `pid` that `accept` takes.
template <class Accept>
HWND WaitForDialog(DWORD pid, Accept accept) {
  for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < kPatienceMs; ::Sleep(100))
    for (HWND dialog : DialogsOf(pid))
      if (accept(dialog)) return dialog;
  return nullptr;
}

// The lines are read in UTF-16: carried across processes, the narrow form of
// LB_GETTEXT comes back from wine in the list box's own (wide) characters.
std::vector<std::string> ListLines(HWND list) {
  std::vector<std::string> lines;
  const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t wide[512] = {};
    const LRESULT len = ::SendMessageW(list, LB_GETTEXTLEN, i, 0);
    if (len >= 0 && len < static_cast<LRESULT>(sizeof wide / sizeof wide[0]))
      ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide));
    char line[1024] = {};
    ::WideCharToMultiByte(CP_ACP, 0, wide, -1, line, sizeof line, nullptr, nullptr);
    lines.push_back(line);
  }
  return lines;
}

void PrintLines(const char* when, const std::vector<std::string>& lines) {
  std::printf("%s:\n", when);
  for (const auto& line : lines) std::printf("  [%s]\n", line.c_str());
  std::fflush(stdout);
}

// Presses a button as a click would: only an enabled button answers.
bool Press(HWND dialog, int id) {
  HWND button = ::GetDlgItem(dialog, id);
  if (!button || !::IsWindowEnabled(button)) return false;
  ::SendMessageA(button, BM_CLICK, 0, 0);
  return true;
}

int ListDelete(const std::string& name, DWORD holdMs) {
  HWND main = WaitForMainWindow();
  if (!main) return Fail("no window of class " + std::string(kMainClass) + " titled " + kMainTitle);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(main, &pid);
  ::PostMessageA(main, kTrayCallback, kTrayIconId, WM_LBUTTONDBLCLK);
  HWND dialog = WaitForDialog(pid, [](HWND d) { return ClassOf(::GetDlgItem(d, kJobList)) == "ListBox"; });
  if (!dialog) return Fail("the double click opened no job list dialog");
  std::printf("job list dialog: \"%s\"\n", TextOf(dialog).c_str());
  HWND list = ::GetDlgItem(dialog, kJobList);
  const auto before = ListLines(list);
  PrintLines("lines", before);

  // A moment for a screenshot of the open dialog.
  if (holdMs > 0) {
    std::printf("dialog open\n");
    std::fflush(stdout);
    ::Sleep(holdMs);
  }

  int line = -1;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] == "  " + name || before[i] == "* " + name) line = static_cast<int>(i);
  if (line < 0) return Fail("no line for the job " + name);
  // Selected with the mouse: the list box tells the dialog of the change.
  ::SendMessageA(list, LB_SETSEL, TRUE, line);
  ::SendMessageA(list, LB_SETCARETINDEX, line, FALSE);
  ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kJobList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  if (!Press(dialog, kDeleteSelected)) return Fail("Delete is not enabled with a job selected");
  const auto after = ListLines(list);
  PrintLines("lines after Delete", after);
  if (after.size() + 1 != before.size()) return Fail("Delete did not take one line away");
  for (const auto& l : after)
    if (l.substr(2) == name) return Fail("the deleted job is still listed");

  if (!Press(dialog, kContinue)) return Fail("Continue is not enabled");
  for (DWORD start = ::GetTickCount(); ::IsWindow(dialog); ::Sleep(50))
    if (::GetTickCount() - start > 10000) return Fail("Continue did not close the dialog");
  std::printf("dialog closed\n");
  return 0;
}

int Answer(const std::string& text, DWORD holdMs) {
  HWND main = WaitForMainWindow();
  if (!main) return Fail("no window of class " + std::string(kMainClass) + " titled " + kMainTitle);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(main, &pid);
  std::string said;
  HWND box = WaitForDialog(pid, [&](HWND d) {
    for (HWND child : ChildrenOf(d)) {
      if (ClassOf(child) != "Static") continue;
      const std::string t = TextOf(child);
      if (t.find(text) != std::string::npos) {
        said = t;
        return true;
      }
    }
    return false;
  });
  if (!box) return Fail("no message box saying " + text);
  std::printf("message box \"%s\": %s\n", TextOf(box).c_str(), said.c_str());
  std::fflush(stdout);
  if (holdMs > 0) ::Sleep(holdMs);
  if (!Press(box, IDOK)) return Fail("the message box has no OK button");
  for (DWORD start = ::GetTickCount(); ::IsWindow(box); ::Sleep(50))
    if (::GetTickCount() - start > 10000) return Fail("OK did not close the message box");
  std::printf("answered OK\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "list-delete" && (argc == 3 || argc == 4))
    return ListDelete(argv[2], argc == 4 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 0);
  if (command == "answer" && (argc == 3 || argc == 4))
    return Answer(argv[2], argc == 4 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 0);
  std::fprintf(stderr, "usage: face_driver list-delete NAME [HOLD_MS] | answer TEXT [HOLD_MS]\n");
  return 2;
}
