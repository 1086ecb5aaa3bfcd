// The resource library (BLADERUN.DLX): strings, icons and dialog templates by number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/api/types.h"

// Loads a resource library by bare name from the program's directory (a name
// holding a '/' is taken as a path). Null when it is missing or not a valid library.
ModuleHandle LoadResourceLibrary(const char* name);
void FreeResourceLibrary(ModuleHandle module);

// Copies string `id` into buffer (at most size - 1 characters, then NUL).
// Returns the number of characters copied; 0 (and an empty text) when the
// string is missing.
int LoadResourceString(ModuleHandle module, unsigned id, char* buffer, int size);

// Loads icon `id`; null when missing. DestroyIcon releases it.
IconHandle LoadResourceIcon(ModuleHandle module, unsigned id);
void DestroyIcon(IconHandle icon);
// The resource number an icon was loaded from (for status lines and tests); 0 for null.
unsigned IconResourceId(IconHandle icon);

// A dialog template: the controls with their identifiers and kinds.
enum class ControlKind : uint8_t { kButton = 1, kListBox = 2, kStatic = 3 };
struct DialogControl {
  uint16_t id;
  ControlKind kind;
  uint32_t style;  // list box: bit 0 = multiple selection, bit 1 = sorted
  int16_t x, y, width, height;
  std::string text;
};
struct DialogTemplate {
  std::string caption;
  int16_t width, height;
  std::vector<DialogControl> controls;
};
// Loads dialog template `id`. Returns false when missing.
bool LoadResourceDialog(ModuleHandle module, unsigned id, DialogTemplate* out);
