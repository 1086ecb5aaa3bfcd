// The program's course: address, handler, start; always silent.
#include "webgate/webgate.h"

int RunWebgate(int argc, const char* const* argv, const EnvLookup& env) {
  std::string address;
  if (!BuildAddress(argc, argv, address)) return 0;
  const XdgDirs dirs = XdgDirsFromEnvironment(env);
  DesktopEntry entry;
  if (!FindHttpHandler(dirs, entry)) return 0;
  std::vector<std::string> command;
  if (!BuildHandlerCommand(entry, address, command)) return 0;
  StartDetached(command);  // whether the handler runs is not checked
  return 0;
}
