// The desktop's configuration: base directories, mimeapps.list files and
// desktop entries.
#include <sys/stat.h>

#include <fstream>

#include "webgate/webgate.h"

namespace {

const char kHttpType[] = "x-scheme-handler/http";

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// A path list as in $XDG_CONFIG_DIRS; relative entries are not valid there.
void AppendPathList(const char* value, std::vector<std::string>& out) {
  const std::string text = value != nullptr ? value : "";
  size_t start = 0;
  // The loop runs while start is at most the length, so the part after a trailing colon is still
  // looked at: "/a::b:" gives "/a", "", "b" and "", and only "/a" is kept; an unset variable gives
  // one empty part and adds nothing.
  while (start <= text.size()) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (IsAbsolute(part)) out.push_back(part);
    start = end + 1;
  }
}

// An absolute value wins; a relative one is ignored rather than joined, and home is used instead:
// with HOME=/home/u and fallback ".config" the result is /home/u/.config.
std::string HomeBased(const char* value, const char* home, const char* fallback) {
  if (value != nullptr && IsAbsolute(value)) return value;
  if (home != nullptr && IsAbsolute(home)) return std::string(home) + "/" + fallback;
  return std::string();  // no usable home: this level is skipped
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  // Both strings must end together, so a key such as "x-scheme-handler/https" does not match
  // kHttpType, and neither does a shorter prefix of it.
  return i == a.size() && b[i] == '\0';
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// One line of a key file: a group header, a key=value pair, or neither.
enum LineKind { kOther, kGroup, kPair };

LineKind SplitLine(std::string line, std::string& first, std::string& second) {
  // Dropping the '\r' lets files with CRLF endings match group names and compare values such as
  // "true" exactly.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const size_t lead = line.find_first_not_of(" \t");
  if (lead == std::string::npos || line[lead] == '#') return kOther;
  if (line[lead] == '[') {
    const size_t close = line.find(']', lead);
    if (close == std::string::npos) return kOther;
    // Only the kind that is returned writes first or second; the other output keeps its old text,
    // so callers read them according to the kind. The name is taken up to the first ']', and
    // anything after it is ignored.
    first = line.substr(lead + 1, close - lead - 1);
    return kGroup;
  }
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return kOther;
  // The key is everything before the first '=', trimmed. The value loses only its leading blanks:
  // "Exec = a=b " gives the key "Exec" and the value "a=b ".
  first = Trim(line.substr(0, eq));
  const size_t valueStart = line.find_first_not_of(" \t", eq + 1);
  second = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
  return kPair;
}

// The escapes of a string value. Other backslash pairs are kept as they
// are: the Exec quoting rules still need them.
std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has no partner and is copied as it is.
    if (value[i] != '\\' || i + 1 >= value.size()) {
      out += value[i];
      continue;
    }
    switch (value[i + 1]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // For example, \" stays as two characters, so ParseExecLine can still read it as an escaped
      // quote.
      default: out += value[i]; out += value[i + 1]; break;
    }
    ++i;
  }
  return out;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file of a desktop ID below one applications directory: the ID as a
// file name, or with some of its dashes standing for subdirectories.
bool ResolveId(const std::string& dir, const std::string& id, std::string& path) {
  const std::string direct = dir + "/" + id;
  if (IsRegularFile(direct)) {
    path = direct;
    return true;
  }
  // Each dash is tried as a split point from left to right, recursing into the remainder. For
  // "a-b-c.desktop", a/b-c.desktop is tried first (which itself tries a/b/c.desktop), then
  // a-b/c.desktop; the first regular file found wins.
  for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
    const std::string sub = id.substr(0, dash);
    // Keep the lookup inside the applications directory.
    if (sub.empty() || sub == "." || sub == "..") continue;
    if (IsDirectory(dir + "/" + sub) && ResolveId(dir + "/" + sub, id.substr(dash + 1), path))
      return true;
  }
  return false;
}

bool IsValidDesktopId(const std::string& id) {
  // Rejecting '/' keeps an ID a single file name, so it cannot reach outside the applications
  // directories.
  return !id.empty() && id.find('/') == std::string::npos && id.find('\0') == std::string::npos &&
         id != "." && id != "..";
}

// The desktop IDs that one mimeapps.list gives as defaults for http.
std::vector<std::string> DefaultsIn(const std::string& file) {
  std::vector<std::string> ids;
  std::ifstream in(file);
  if (!in) return ids;
  std::string line, first, second;
  bool inDefaults = false;
  while (std::getline(in, line)) {
    switch (SplitLine(line, first, second)) {
      case kGroup: inDefaults = first == "Default Applications"; break;
      case kPair:
        // Only the first http key in a [Default Applications] group that yields an ID counts. A
        // key whose value gives no IDs leaves the list empty, so a later key can still supply
        // them.
        if (!inDefaults || !ids.empty() || !EqualsNoCase(first, kHttpType)) break;
        // Parts are split at ';', trimmed, and empty ones dropped: "a.desktop;;b.desktop;" gives
        // two IDs.
        for (size_t start = 0; start <= second.size();) {
          size_t end = second.find(';', start);
          if (end == std::string::npos) end = second.size();
          const std::string id = Trim(second.substr(start, end - start));
          if (!id.empty()) ids.push_back(id);
          start = end + 1;
        }
        break;
      case kOther: break;
    }
  }
  return ids;
}

}  // namespace

XdgDirs XdgDirsFromEnvironment(const EnvLookup& env) {
  XdgDirs dirs;
  const char* home = env("HOME");

  const std::string configHome = HomeBased(env("XDG_CONFIG_HOME"), home, ".config");
  if (!configHome.empty()) dirs.configDirs.push_back(configHome);
  std::vector<std::string> list;
  AppendPathList(env("XDG_CONFIG_DIRS"), list);
  // The default applies whenever no absolute entry survives, including when every entry given is
  // relative.
  if (list.empty()) list.push_back("/etc/xdg");
  dirs.configDirs.insert(dirs.configDirs.end(), list.begin(), list.end());

  const std::string dataHome = HomeBased(env("XDG_DATA_HOME"), home, ".local/share");
  if (!dataHome.empty()) dirs.dataDirs.push_back(dataHome);
  list.clear();
  AppendPathList(env("XDG_DATA_DIRS"), list);
  if (list.empty()) {
    list.push_back("/usr/local/share");
    list.push_back("/usr/share");
  }
  dirs.dataDirs.insert(dirs.dataDirs.end(), list.begin(), list.end());

  const char* current = env("XDG_CURRENT_DESKTOP");
  const std::string names = current != nullptr ? current : "";
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(':', start);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(start, end - start);
    for (char& c : name) c = AsciiLower(c);
    // The names become parts of file names in MimeappsFiles, hence lower case and no '/'.
    if (!name.empty() && name.find('/') == std::string::npos) dirs.desktops.push_back(name);
    start = end + 1;
  }
  return dirs;
}

std::vector<std::string> MimeappsFiles(const XdgDirs& dirs) {
  std::vector<std::string> files;
  auto addLevel = [&](const std::string& dir) {
    // With desktops {"gnome"} and the directory /etc/xdg, this gives /etc/xdg/gnome-mimeapps.list
    // and then /etc/xdg/mimeapps.list. All config directories come before any data directory.
    for (const std::string& desktop : dirs.desktops) files.push_back(dir + "/" + desktop + "-mimeapps.list");
    files.push_back(dir + "/mimeapps.list");
  };
  for (const std::string& dir : dirs.configDirs) addLevel(dir);
  for (const std::string& dir : dirs.dataDirs) addLevel(dir + "/applications");
  return files;
}

int ReadDesktopEntry(const std::string& path, DesktopEntry& entry) {
  // The entry is reset so that nothing from an earlier lookup survives. The path is filled in even
  // when 0 is returned.
  entry = DesktopEntry{};
  std::ifstream in(path);
  if (!in) return 0;
  entry.path = path;
  std::string line, first, second;
  bool inEntry = false, hasExec = false, hidden = false;
  while (std::getline(in, line)) {
    switch (SplitLine(line, first, second)) {
      // Keys count in every [Desktop Entry] group, including one that appears a second time.
      case kGroup: inEntry = first == "Desktop Entry"; break;
      case kPair:
        if (!inEntry) break;
        // The first occurrence of a key counts.
        if (first == "Exec" && !hasExec) {
          entry.exec = UnescapeValue(second);
          hasExec = true;
        } else if (first == "Name" && entry.name.empty()) {
          // An empty Name or Icon does not hold the place, so a later non-empty value replaces it.
          entry.name = UnescapeValue(second);
        } else if (first == "Icon" && entry.icon.empty()) {
          entry.icon = UnescapeValue(second);
        } else if (first == "Hidden") {
          // Every Hidden key overwrites the last, and only the exact value "true" hides the entry.
          hidden = second == "true";
        }
        break;
      case kOther: break;
    }
  }
  // A read error part-way (a directory, an I/O error) is an unreadable entry.
  if (in.bad() || (!in.eof() && in.fail())) return 0;
  return hasExec && !hidden ? 1 : 0;
}

int FindDesktopEntry(const XdgDirs& dirs, const std::string& desktopId, DesktopEntry& entry) {
  entry = DesktopEntry{};
  if (!IsValidDesktopId(desktopId)) return 0;
  for (const std::string& dir : dirs.dataDirs) {
    std::string path;
    // The first data directory where the ID resolves decides the result, even when that file turns
    // out to be unusable.
    if (ResolveId(dir + "/applications", desktopId, path)) return ReadDesktopEntry(path, entry);
  }
  return 0;
}

int FindHttpHandler(const XdgDirs& dirs, DesktopEntry& entry) {
  for (const std::string& file : MimeappsFiles(dirs)) {
    for (const std::string& id : DefaultsIn(file)) {
      std::vector<std::string> words;
      // An entry whose Exec line cannot be split is passed over like a missing one; the search
      // goes on to the next ID, then to the next file.
      if (FindDesktopEntry(dirs, id, entry) && ParseExecLine(entry.exec, words)) return 1;
    }
  }
  // Cleared because a failed FindDesktopEntry may have left fields of a rejected entry behind.
  entry = DesktopEntry{};
  return 0;
}
