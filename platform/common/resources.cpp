// Placeholder until the resource library loader lands: every load fails.
#include "platform/api/resources.h"

ModuleHandle LoadResourceLibrary(const char*) { return nullptr; }
void FreeResourceLibrary(ModuleHandle) {}
// Any buffer with room comes back as an empty string, and 0 characters are reported.
int LoadResourceString(ModuleHandle, unsigned, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  return 0;
}
IconHandle LoadResourceIcon(ModuleHandle, unsigned) { return nullptr; }
void DestroyIcon(IconHandle) {}
unsigned IconResourceId(IconHandle) { return 0; }
bool LoadResourceDialog(ModuleHandle, unsigned, DialogTemplate*) { return false; }
