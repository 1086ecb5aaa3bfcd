// The registered http handler on Windows, and starting it without a shell.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "webgate/webgate.h"
#include "webgate/webgate_win32.h"

int FindRegisteredHttpCommand(std::string& command) {
  char value[4096];
  DWORD size = sizeof value;
  if (::RegGetValueA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", nullptr,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return 0;
  // Expandable values name folders through the environment (%ProgramFiles%).
  char expanded[4096];
  DWORD n = ::ExpandEnvironmentStringsA(value, expanded, sizeof expanded);
  command = n > 0 && n <= sizeof expanded ? std::string(expanded) : std::string(value);
  return command.find_first_not_of(" \t") == std::string::npos ? 0 : 1;
}

int SplitCommandLine(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        word.append(slashes / 2, '\\');
        if (slashes % 2) {
          word.push_back('"');
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          word.push_back('"');  // "" inside quotes is one quote
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        word.append(slashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) word.push_back(line[i++]);
      }
    }
    words.push_back(word);
  }
  return words.empty() ? 0 : 1;
}

int BuildRegisteredCommand(const std::string& command, const std::string& address,
                           std::vector<std::string>& argv) {
  argv.clear();
  std::vector<std::string> words;
  if (!SplitCommandLine(command, words) || words[0].empty()) return 0;
  bool placed = false;
  for (size_t k = 0; k < words.size(); ++k) {
    std::string out;
    const std::string& w = words[k];
    for (size_t j = 0; j < w.size(); ++j) {
      if (w[j] == '%' && j + 1 < w.size() && (w[j + 1] == '1' || w[j + 1] == 'L' || w[j + 1] == 'l')) {
        // The program itself never comes from the address.
        if (k == 0) return 0;
        if (!placed) out += address;
        placed = true;
        ++j;
      } else {
        out.push_back(w[j]);
      }
    }
    argv.push_back(out);
  }
  if (!placed) argv.push_back(address);
  return 1;
}

std::string JoinCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line.push_back(' ');
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
      line += arg;
      continue;
    }
    line.push_back('"');
    size_t slashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      // Backslashes before a quote are doubled, and the quote escaped.
      line.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
      slashes = 0;
      line.push_back(c);
    }
    line.append(slashes * 2, '\\');  // before the closing quote
    line.push_back('"');
  }
  return line;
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
