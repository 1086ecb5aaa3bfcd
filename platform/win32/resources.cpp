// The resource library BLADERUN.DLX as the system's resource-only library:
// loaded by name (the program's folder comes first in the search), strings,
// icons and dialogs by number.
#include <cstring>
#include <string>

#include "platform/api/host.h"
#include "platform/api/resources.h"
#include "platform/win32/win32.h"

// What an IconHandle points to: the resource number it came from and the system icon, both owned
// by it until DestroyIcon.
struct PlatformIcon {
  unsigned id;
  HICON icon;
};

HICON SystemIcon(IconHandle icon) { return icon ? icon->icon : nullptr; }

ModuleHandle LoadResourceLibrary(const char* name) {
  if (!name || !*name) return nullptr;
  std::string path = name;
  // A name without a slash is looked for beside the program rather than through the system's
  // search.
  if (path.find_first_of("/\\") == std::string::npos) path = DirectoryOf(ProgramPath()) + name;
  // Its folder's missing DLLs must not be looked for elsewhere: it has no code.
  HMODULE module = ::LoadLibraryExA(NativePath(path).c_str(), nullptr, 0);
  return reinterpret_cast<ModuleHandle>(module);
}

void FreeResourceLibrary(ModuleHandle module) {
  if (module) ::FreeLibrary(reinterpret_cast<HMODULE>(module));
}

int LoadResourceString(ModuleHandle module, unsigned id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // The buffer is emptied first, so a missing module or string leaves an empty text; the count
  // returned is what LoadStringA copied.
  buffer[0] = '\0';
  if (!module) return 0;
  return ::LoadStringA(reinterpret_cast<HMODULE>(module), id, buffer, size);
}

IconHandle LoadResourceIcon(ModuleHandle module, unsigned id) {
  if (!module) return nullptr;
  // The icon is loaded at the system's small-icon size; the caller owns the result and frees it
  // with DestroyIcon.
  HICON icon = static_cast<HICON>(::LoadImageA(reinterpret_cast<HMODULE>(module), MAKEINTRESOURCEA(id),
                                               IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                               ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (!icon) return nullptr;
  return new PlatformIcon{id, icon};
}

void DestroyIcon(IconHandle icon) {
  if (!icon) return;
  ::DestroyIcon(icon->icon);
  delete icon;
}

unsigned IconResourceId(IconHandle icon) { return icon ? icon->id : 0; }

namespace {

// A reader of the extended dialog template in the library.
struct TemplateReader {
  // p walks toward end; ok turns false on the first read past end and stays false, and every later
  // read then returns 0.
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;

  uint16_t U16() {
    if (end - p < 2) return ok = false, 0;
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
    p += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  // Alignment counts from base, the start of the resource, and never moves past end.
  void Align4(const uint8_t* base) {
    while ((p - base) % 4 && p < end) ++p;
  }
  // A name or number field: 0, 0xFFFF + number, or a text of UTF-16 units.
  std::string Field(unsigned* number = nullptr) {
    uint16_t first = U16();
    if (first == 0) return {};
    if (first == 0xFFFF) {
      unsigned n = U16();
      if (number) *number = n;
      return {};
    }
    std::string text;
    // UTF-16 units below 0x100 are kept as single chars and all others become '?'; the loop also
    // stops when a read runs out.
    for (uint16_t c = first; ok && c != 0; c = U16()) text.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    return text;
  }
};

}  // namespace

bool LoadResourceDialog(ModuleHandle module, unsigned id, DialogTemplate* out) {
  if (!module || !out) return false;
  HMODULE m = reinterpret_cast<HMODULE>(module);
  HRSRC found = ::FindResourceA(m, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));  // RT_DIALOG
  if (!found) return false;
  HGLOBAL loaded = ::LoadResource(m, found);
  const auto* base = static_cast<const uint8_t*>(loaded ? ::LockResource(loaded) : nullptr);
  if (!base) return false;
  TemplateReader r{base, base + ::SizeofResource(m, found)};
  // The header must begin with version 1 and signature 0xFFFF; anything else is refused.
  if (r.U16() != 1 || r.U16() != 0xFFFF) return false;  // only the extended form is made
  r.U32();                                              // help id
  r.U32();                                              // extended style
  const uint32_t style = r.U32();
  const unsigned count = r.U16();
  r.U16();  // x
  r.U16();  // y
  DialogTemplate d;
  d.width = static_cast<int16_t>(r.U16());
  d.height = static_cast<int16_t>(r.U16());
  r.Field();  // menu
  r.Field();  // class
  d.caption = r.Field();
  // The font block follows only when one of these styles is set; its name is read and dropped.
  if (style & (DS_SETFONT | DS_SHELLFONT)) {
    r.U16();
    r.U16();
    r.U16();  // size, weight, italic and charset
    r.Field();
  }
  for (unsigned i = 0; i < count && r.ok; ++i) {
    // Each control begins on a four-byte boundary.
    r.Align4(base);
    r.U32();  // help id
    r.U32();  // extended style
    const uint32_t controlStyle = r.U32();
    DialogControl c{};
    c.x = static_cast<int16_t>(r.U16());
    c.y = static_cast<int16_t>(r.U16());
    c.width = static_cast<int16_t>(r.U16());
    c.height = static_cast<int16_t>(r.U16());
    c.id = static_cast<uint16_t>(r.U32());
    unsigned cls = 0;
    std::string className = r.Field(&cls);
    c.text = r.Field();
    const uint16_t extra = r.U16();
    // Creation data is skipped, clamped to the end of the resource.
    r.p += std::min<ptrdiff_t>(extra, r.end - r.p);
    // Classes given by number 0x0080 are taken as buttons and 0x0083 as list boxes; a named class
    // and every other number become static text.
    if (cls == 0x0080) {
      c.kind = ControlKind::kButton;
    } else if (cls == 0x0083) {
      c.kind = ControlKind::kListBox;
      // Bit 1 of style marks a multiple or extended selection, bit 2 a sorted list.
      c.style = ((controlStyle & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) ? 1u : 0u) |
                ((controlStyle & LBS_SORT) == LBS_SORT ? 2u : 0u);
    } else {
      c.kind = ControlKind::kStatic;
    }
    d.controls.push_back(c);
  }
  // A template cut short anywhere leaves out untouched and returns false.
  if (!r.ok) return false;
  *out = std::move(d);
  return true;
}
