// The Windows entry of bladerun. The program needs no command line; two
// options serve tests and users who keep the job list elsewhere:
//   --windir DIR    the Windows directory (job list, settings)
//   --output FILE   the file that output to FILE goes to, instead of asking
#include <cstdlib>
#include <string>

#include "platform/api/entry.h"
#include "platform/win32/win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showMode) {
  Win32Options options;
  for (int i = 1; i < __argc; ++i) {
    const std::string arg = __argv[i];
    if (arg == "--windir" && i + 1 < __argc) {
      options.windir = __argv[++i];
    } else if (arg == "--output" && i + 1 < __argc) {
      options.outputFile = __argv[++i];
    } else {
      ::MessageBoxA(nullptr, ("Unknown option: " + arg).c_str(), "bladerun", MB_OK | MB_ICONEXCLAMATION);
      return 2;
    }
  }
  SetWin32Options(options);
  return ProgramEntry(reinterpret_cast<InstanceHandle>(instance), showMode);
}
