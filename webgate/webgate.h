// webgate: opens a web address in the desktop's registered http handler.
//
// The handler is the desktop's default application for x-scheme-handler/http
// (mimeapps.list, [Default Applications]); its program and arguments come
// from the Exec line of its desktop entry, and the address is handed to it as
// one argument of its own. Nothing goes through a shell.
//
// Functions return 1 on success and 0 when there is nothing to do or the
// input is unusable; webgate itself always ends with exit code 0 and silent.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Builds the address from the command line. argv[1] must be exactly "-E";
// the words after it are joined with one blank each. Returns 0 when the
// switch or the address is missing, or when the address begins with '-'
// (a browser would take it for an option of its own).
int BuildAddress(int argc, const char* const* argv, std::string& address);

// The XDG base directories that hold the configuration, most important first.
struct XdgDirs {
  std::vector<std::string> configDirs;  // $XDG_CONFIG_HOME, then each of $XDG_CONFIG_DIRS
  std::vector<std::string> dataDirs;    // $XDG_DATA_HOME, then each of $XDG_DATA_DIRS
  std::vector<std::string> desktops;    // names from $XDG_CURRENT_DESKTOP, lower case
};

// Reads one environment variable; null when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// Fills the directories from the environment, with the XDG defaults for
// variables that are unset or empty; relative paths are ignored.
XdgDirs XdgDirsFromEnvironment(const EnvLookup& env);

// Every mimeapps.list to consult, in order of precedence (desktop-specific
// file before the plain one in each directory).
std::vector<std::string> MimeappsFiles(const XdgDirs& dirs);

// The parts of a desktop entry that starting it needs.
struct DesktopEntry {
  std::string path;  // the .desktop file
  std::string exec;  // Exec value, string escapes (\s, \\, ...) already undone
  std::string name;  // Name (for %c)
  std::string icon;  // Icon (for %i)
};

// Reads the [Desktop Entry] group of one file. Returns 1 when it has an Exec
// key and is not marked Hidden, else 0.
int ReadDesktopEntry(const std::string& path, DesktopEntry& entry);

// Looks a desktop file ID up in the applications directories of the data
// dirs ("a-b.desktop" may also live at applications/a/b.desktop). The first
// file with that ID decides: returns 1 when it is usable.
int FindDesktopEntry(const XdgDirs& dirs, const std::string& desktopId, DesktopEntry& entry);

// The default handler of x-scheme-handler/http: the first usable entry listed
// in the first mimeapps.list that lists one. Returns 0 when there is none.
int FindHttpHandler(const XdgDirs& dirs, DesktopEntry& entry);

// Splits an Exec value into words by its quoting rules: blanks separate,
// double quotes group, and inside quotes a backslash escapes " ` $ and \.
// Field codes are left in place. Returns 0 for an unterminated quote or an
// empty line.
int ParseExecLine(const std::string& exec, std::vector<std::string>& words);

// The argument vector that opens the address with the entry: the Exec words
// with their field codes expanded, the address in place of %u/%U/%f/%F or
// appended when there is none. Returns 0 when the Exec line is unusable.
int BuildHandlerCommand(const DesktopEntry& entry, const std::string& address,
                        std::vector<std::string>& argv);

// Starts argv[0] (searched in PATH when it has no slash) in a session of its
// own without waiting for it; no zombie is left behind. Returns 1 when the
// start was set off; whether the program could be run is not known here.
int StartDetached(const std::vector<std::string>& argv);

// The whole program: address, handler, start. Always returns 0.
int RunWebgate(int argc, const char* const* argv, const EnvLookup& env);
