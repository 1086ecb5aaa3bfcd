// The command line of webgate: "-E" and the words of the address.
#include <cstring>

#include "webgate/webgate.h"

// Callers split an address at blanks; the words are put back together with
// one blank each. The address grows as needed: it is never cut, and no
// buffer holds it at a fixed size (an address too long for the system to
// pass on makes the start fail, silently, like any other failed start).
int BuildAddress(int argc, const char* const* argv, std::string& address) {
  address.clear();
  if (argc < 3 || argv == nullptr || argv[1] == nullptr || std::strcmp(argv[1], "-E") != 0)
    return 0;
  for (int i = 2; i < argc && argv[i] != nullptr; ++i) {
    if (i > 2) address += ' ';
    address += argv[i];
  }
  // No web address begins with '-'; handed on, it would be read as an
  // option of the browser, some of which run other programs.
  if (!address.empty() && address[0] == '-') {
    address.clear();
    return 0;
  }
  return 1;
}
