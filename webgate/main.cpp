// webgate -E word [word ...]: opens the address in the registered browser.
#include <cstdlib>

#include "webgate/webgate.h"

int main(int argc, char** argv) {
  return RunWebgate(argc, argv, [](const char* name) -> const char* { return std::getenv(name); });
}
