/*
 * Loads FreeType, fontconfig, HarfBuzz and FriBidi by their sonames and fills every function
 * pointer of LetteringCalls through late_library::Find; a library or call that is not found is
 * reported through error.
 */
#include "import/lettering_libs.h"

#include "platform/posix/late_library.h"

namespace svgimport {

const LetteringCalls& Lettering() {
  // The function-local static runs the loading once, on the first call, and C++ makes that first
  // initialization thread-safe.
  static const LetteringCalls calls = [] {
    constexpr const char* kWhat = "the lettering libraries";
    LetteringCalls c;
    void* library = nullptr;
#define BLADERUN_LETTERING_FIND(name) \
  late_library::Find(library, #name, &c.name, "the lettering libraries have no ", &c.error);
    library = late_library::Open("libfreetype.so.6", kWhat, &c.error);
    BLADERUN_FREETYPE_CALLS(BLADERUN_LETTERING_FIND)
    library = late_library::Open("libfontconfig.so.1", kWhat, &c.error);
    BLADERUN_FONTCONFIG_CALLS(BLADERUN_LETTERING_FIND)
    library = late_library::Open("libharfbuzz.so.0", kWhat, &c.error);
    BLADERUN_HARFBUZZ_CALLS(BLADERUN_LETTERING_FIND)
    library = late_library::Open("libfribidi.so.0", kWhat, &c.error);
    BLADERUN_FRIBIDI_CALLS(BLADERUN_LETTERING_FIND)
#undef BLADERUN_LETTERING_FIND
    return c;
  }();
  return calls;
}

}  // namespace svgimport
