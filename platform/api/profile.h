// Private profile files (ini) with the Windows profile semantics: sections and
// keys compared without case, defaults for absent keys, a write keeps the rest
// of the file, a null value deletes the key.
//
// A file given by a bare name (no '/') lies in the Windows directory, as the
// original's profile calls resolve it. "win.ini" is the Windows profile.
#pragma once

#include <string>

// The value of key in section, or def when absent. Cut to size - 1 characters
// when size > 0 (as a buffer of that size would hold).
std::string ProfileGetString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def, int size = 0);
// The integer at the start of the value (as the original reads it), or def when absent.
int ProfileGetInt(const std::string& file, const std::string& section, const std::string& key,
                  int def);
// Writes (value non-null) or deletes (value null) a key. Returns true on success.
bool ProfileWriteString(const std::string& file, const std::string& section,
                        const std::string& key, const char* value);

// The full path of a profile file name as resolved above.
std::string ProfilePath(const std::string& file);
