// Command lines of Windows programs: the registered command taken apart, and
// the line that gives the started program its arguments back. Plain text
// work, so it is built and tested on every system.
#include "webgate/webgate_win32.h"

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
