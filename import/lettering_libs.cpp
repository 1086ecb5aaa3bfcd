#include "import/lettering_libs.h"

#include <dlfcn.h>

namespace svgimport {
namespace {

// Opens one library by its run-time name; on failure says why in *error.
void* Open(const char* soname, std::string* error) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library && error->empty()) {
    const char* why = dlerror();
    *error = std::string("the lettering libraries could not be loaded: ") + (why ? why : soname);
  }
  return library;
}

template <typename Call>
void Find(void* library, const char* name, Call* call, std::string* error) {
  if (!library) return;
  *call = reinterpret_cast<Call>(dlsym(library, name));
  if (!*call && error->empty()) *error = std::string("the lettering libraries have no ") + name;
}

}  // namespace

const LetteringCalls& Lettering() {
  static const LetteringCalls calls = [] {
    LetteringCalls c;
    void* library = nullptr;
#define BLADERUN_LETTERING_FIND(name) Find(library, #name, &c.name, &c.error);
    library = Open("libfreetype.so.6", &c.error);
    BLADERUN_FREETYPE_CALLS(BLADERUN_LETTERING_FIND)
    library = Open("libfontconfig.so.1", &c.error);
    BLADERUN_FONTCONFIG_CALLS(BLADERUN_LETTERING_FIND)
    library = Open("libharfbuzz.so.0", &c.error);
    BLADERUN_HARFBUZZ_CALLS(BLADERUN_LETTERING_FIND)
    library = Open("libfribidi.so.0", &c.error);
    BLADERUN_FRIBIDI_CALLS(BLADERUN_LETTERING_FIND)
#undef BLADERUN_LETTERING_FIND
    return c;
  }();
  return calls;
}

}  // namespace svgimport
