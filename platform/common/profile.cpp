// Private profile files with the Windows profile semantics.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/profile.h"

namespace {

// Characters are cast to unsigned char because isspace is undefined for negative values other than
// EOF.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Case-insensitive equality for section and key names, so "Game" matches "game".
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // A missing or unreadable file gives no lines. A trailing CR is dropped so that CRLF and LF
    // files read alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Section name of a "[name]" line, or false.
bool SectionOf(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  // Text after the first ']' is ignored: "[ Sound ] x" names section Sound.
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

// Key and value of a "key=value" line, or false.
bool KeyOf(const std::string& line, std::string* key, std::string* value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';') return false;
  // Splits at the first '=', so "a=b=c" has key a and value b=c; lines starting with ';' are
  // comments.
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return true;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  // The lines go to a temporary file named with the process id, which is then renamed over the
  // target. Each line is written with a CRLF ending.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const auto& l : lines) out << l << "\r\n";
    out.flush();
    if (!out) return false;
  }
  return FileRename(tmp, path);
}

}  // namespace

std::string ProfilePath(const std::string& file) {
  // Names containing a slash are used as given; all others are placed in the Windows directory.
  if (file.find('/') != std::string::npos) return file;
  return WindowsDirectory() + "/" + file;
}

std::string ProfileGetString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def, int size) {
  std::string result = def;
  bool inSection = false;
  // inSection is recomputed at every header, so every section with that name is searched and the
  // first matching key ends the search; def stands when none matches.
  for (const auto& line : ReadLines(ProfilePath(file))) {
    std::string name, k, v;
    if (SectionOf(line, &name)) {
      inSection = SameName(name, section);
      continue;
    }
    if (inSection && KeyOf(line, &k, &v) && SameName(k, key)) {
      // One pair of matching quotes around the value is removed: "a b" in double quotes gives a b.
      if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') ||
                            (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
      result = v;
      break;
    }
  }
  // size counts a terminator, as a Windows buffer would: with size 5 at most 4 characters come
  // back. Zero or a negative size leaves the result whole.
  if (size > 0 && result.size() > static_cast<size_t>(size - 1)) result.resize(size - 1);
  return result;
}

int ProfileGetInt(const std::string& file, const std::string& section, const std::string& key,
                  int def) {
  // A sentinel default separates a missing key from a present one. A present value goes through
  // strtol, so "12abc" gives 12 and a non-numeric value gives 0.
  const std::string absent = "\x01";
  std::string v = ProfileGetString(file, section, key, absent);
  if (v == absent) return def;
  return static_cast<int>(std::strtol(v.c_str(), nullptr, 10));
}

bool ProfileWriteString(const std::string& file, const std::string& section,
                        const std::string& key, const char* value) {
  std::string path = ProfilePath(file);
  std::vector<std::string> lines = ReadLines(path);
  bool inSection = false, sectionSeen = false;
  // insertAt follows the last non-blank line of the matching section, so a new key lands after
  // that section's keys and before the blank line that separates sections.
  size_t insertAt = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name, k, v;
    if (SectionOf(lines[i], &name)) {
      // Only the first section with the name is edited; the scan stops at the next header.
      if (inSection) break;  // end of our section
      inSection = SameName(name, section);
      if (inSection) {
        sectionSeen = true;
        insertAt = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    if (!Trim(lines[i]).empty()) insertAt = i + 1;
    if (KeyOf(lines[i], &k, &v) && SameName(k, key)) {
      // The caller's spelling of the key replaces the old line, and a null value removes the line
      // instead.
      if (value)
        lines[i] = key + "=" + value;
      else
        lines.erase(lines.begin() + static_cast<long>(i));
      return WriteLines(path, lines);
    }
  }
  // Deleting an absent key writes nothing, so the file stays as it was, or stays missing.
  if (!value) return true;  // nothing to delete
  if (!sectionSeen) {
    // A missing section goes at the end, after a blank line unless the file already ends with one.
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
    lines.push_back("[" + section + "]");
    insertAt = lines.size();
  }
  // Example: for the lines [A], x=1, a blank line and [B], writing y=2 to A gives insertAt 2. The
  // result is [A], x=1, y=2, the blank line, then [B].
  lines.insert(lines.begin() + static_cast<long>(insertAt), key + "=" + value);
  return WriteLines(path, lines);
}
