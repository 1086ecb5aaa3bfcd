// From a desktop entry's Exec value to the argument vector of the handler.
#include <cstring>

#include "webgate/webgate.h"

int ParseExecLine(const std::string& exec, std::vector<std::string>& words) {
  words.clear();
  const size_t n = exec.size();
  size_t i = 0;
  for (;;) {
    while (i < n && (exec[i] == ' ' || exec[i] == '\t')) ++i;
    if (i >= n) break;
    std::string word;
    while (i < n && exec[i] != ' ' && exec[i] != '\t') {
      if (exec[i] != '"') {
        word += exec[i++];
        continue;
      }
      ++i;  // opening quote
      for (;;) {
        if (i >= n) {
          words.clear();
          return 0;  // unterminated quote: the line is not usable
        }
        const char c = exec[i];
        if (c == '"') {
          ++i;
          break;
        }
        if (c == '\\' && i + 1 < n && std::strchr("\"`$\\", exec[i + 1]) != nullptr) {
          word += exec[i + 1];
          i += 2;
          continue;
        }
        word += c;  // a backslash before any other character stays as it is
        ++i;
      }
    }
    words.push_back(word);
  }
  return words.empty() ? 0 : 1;
}

namespace {

bool IsAddressCode(const std::string& word) {
  return word == "%f" || word == "%F" || word == "%u" || word == "%U";
}

}  // namespace

// Field codes are expanded after quoting is undone, in one pass over each
// word, so a '%' that the address itself carries is never expanded again.
// Only the first file/URL code takes the address (a well-formed line has at
// most one); further ones, the deprecated codes and codes we do not know are
// dropped, so that the handler still starts.
int BuildHandlerCommand(const DesktopEntry& entry, const std::string& address,
                        std::vector<std::string>& argv) {
  argv.clear();
  std::vector<std::string> words;
  if (!ParseExecLine(entry.exec, words)) return 0;

  // The program is never made from a field code: the address must not
  // become the program that is run.
  const std::string& program = words[0];
  for (size_t j = 0; j + 1 < program.size(); ++j) {
    if (program[j] != '%') continue;
    if (program[j + 1] != '%') return 0;
    ++j;
  }

  bool placed = false;
  for (const std::string& word : words) {
    if (IsAddressCode(word)) {
      if (!placed) argv.push_back(address);
      placed = true;
      continue;
    }
    if (word == "%i") {
      if (!entry.icon.empty()) {
        argv.push_back("--icon");
        argv.push_back(entry.icon);
      }
      continue;
    }
    std::string out;
    for (size_t j = 0; j < word.size(); ++j) {
      if (word[j] != '%' || j + 1 >= word.size()) {
        out += word[j];
        continue;
      }
      const char code = word[++j];
      switch (code) {
        case '%': out += '%'; break;
        case 'f': case 'F': case 'u': case 'U':
          if (!placed) out += address;
          placed = true;
          break;
        case 'c': out += entry.name; break;
        case 'k': out += entry.path; break;
        default: break;  // %i inside a word, deprecated and unknown codes
      }
    }
    // A word made only of codes that expand to nothing disappears; a word
    // that was empty in the line (written "") stays an empty argument.
    if (out.empty() && !word.empty()) continue;
    argv.push_back(out);
  }
  if (argv.empty() || argv[0].empty()) {
    argv.clear();
    return 0;
  }
  if (!placed) argv.push_back(address);
  return 1;
}
