// Private profile files and the Windows profile through the system's own
// profile calls.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/api/host.h"
#include "platform/api/profile.h"
#include "platform/win32/win32.h"

namespace {

// Only the bare name matches, in any case: "WIN.INI" does, but "C:/win.ini" does not because its
// length is not 7.
bool IsWindowsProfile(const std::string& file) {
  if (file.size() != 7) return false;
  for (size_t i = 0; i < 7; ++i)
    if (std::tolower(static_cast<unsigned char>(file[i])) != "win.ini"[i]) return false;
  return true;
}

// win.ini is the system's own profile unless the program keeps its Windows
// directory elsewhere.
bool SystemProfile(const std::string& file) {
  if (!IsWindowsProfile(file)) return false;
  const char* env = std::getenv("BLADERUN_WINDIR");
  // Both the option and the environment variable are checked, as WindowsDirectory checks them, so
  // a redirected Windows directory sends win.ini to a private file there.
  return CurrentWin32Options().windir.empty() && !(env && *env);
}

}  // namespace

std::string ProfilePath(const std::string& file) {
  // A name with either slash is used as given; a bare name such as "bladerun.ini" becomes the
  // Windows directory plus "/bladerun.ini".
  if (file.find_first_of("/\\") != std::string::npos) return file;
  return WindowsDirectory() + "/" + file;
}

std::string ProfileGetString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def, int size) {
  // A size of zero or less asks for a 32768-byte buffer; the result is the n characters the call
  // copied, so a value longer than the buffer comes back cut short.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 32768);
  const DWORD n =
      SystemProfile(file)
          ? ::GetProfileStringA(section.c_str(), key.c_str(), def.c_str(), buf.data(), static_cast<DWORD>(buf.size()))
          : ::GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buf.data(),
                                       static_cast<DWORD>(buf.size()), NativePath(ProfilePath(file)).c_str());
  return std::string(buf.data(), n);
}

int ProfileGetInt(const std::string& file, const std::string& section, const std::string& key, int def) {
  if (SystemProfile(file)) return static_cast<int>(::GetProfileIntA(section.c_str(), key.c_str(), def));
  return static_cast<int>(
      ::GetPrivateProfileIntA(section.c_str(), key.c_str(), def, NativePath(ProfilePath(file)).c_str()));
}

bool ProfileWriteString(const std::string& file, const std::string& section, const std::string& key,
                        const char* value) {
  // With a null value the profile call deletes the key instead of writing it.
  if (SystemProfile(file)) return ::WriteProfileStringA(section.c_str(), key.c_str(), value) != 0;
  return ::WritePrivateProfileStringA(section.c_str(), key.c_str(), value,
                                      NativePath(ProfilePath(file)).c_str()) != 0;
}
