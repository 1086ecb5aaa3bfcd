// Shared libraries a program opens on first use instead of at its start, for
// features few runs need (pictures, lettering): each call is looked up once
// and kept as a function pointer.
#pragma once

#include <dlfcn.h>

#include <string>

namespace late_library {

// Opens the library by its run-time name. On failure, when *error is still
// empty, it becomes "<what> could not be loaded: <why>".
inline void* Open(const char* soname, const char* what, std::string* error) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library && error->empty()) {
    const char* why = dlerror();
    *error = std::string(what) + " could not be loaded: " + (why ? why : soname);
  }
  return library;
}

// Looks up one call of an open library (none when it is not open). When it
// is missing and *error is still empty, it becomes `missing` and the name.
template <typename Call>
void Find(void* library, const char* name, Call* call, const char* missing, std::string* error) {
  if (!library) return;
  *call = reinterpret_cast<Call>(dlsym(library, name));
  if (!*call && error->empty()) *error = std::string(missing) + name;
}

}  // namespace late_library
