// The registered http handler on Windows, and starting it without a shell.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "webgate/webgate.h"
#include "webgate/webgate_win32.h"

int FindRegisteredHttpCommand(std::string& command) {
  char value[4096];
  DWORD size = sizeof value;
  DWORD type = 0;
  // The system refuses to read an expandable value unless it is told not to
  // expand it: that is done here, for expandable values only.
  if (::RegGetValueA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", nullptr,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, value, &size) != ERROR_SUCCESS)
    return 0;
  command = value;
  if (type == REG_EXPAND_SZ) {
    // Expandable values name folders through the environment (%ProgramFiles%).
    char expanded[4096];
    const DWORD n = ::ExpandEnvironmentStringsA(value, expanded, sizeof expanded);
    if (n > 0 && n <= sizeof expanded) command = expanded;
  }
  return command.find_first_not_of(" \t") == std::string::npos ? 0 : 1;
}

int StartDetached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return 0;
  std::string line = JoinCommandLine(argv);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The program is named on its own, so the line's words are never taken
  // for a program to search.
  if (!::CreateProcessA(argv[0].c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &si, &pi))
    return 0;
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return 1;
}

int RunWebgate(int argc, const char* const* argv, const EnvLookup&) {
  std::string address, command;
  if (!BuildAddress(argc, argv, address)) return 0;
  if (!FindRegisteredHttpCommand(command)) return 0;
  std::vector<std::string> words;
  if (!BuildRegisteredCommand(command, address, words)) return 0;
  StartDetached(words);  // whether the browser runs is not checked
  return 0;
}
