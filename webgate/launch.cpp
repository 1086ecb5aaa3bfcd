// Starting the handler: detached, never waited for, never through a shell.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "webgate/webgate.h"

namespace {

// Runs in the grandchild, after fork: only async-signal-safe calls.
[[noreturn]] void ExecHandler(char* const* args) {
  // A session of its own: the handler outlives us and takes no signals of
  // our caller's terminal.
  setsid();
  // The standard streams go to /dev/null: webgate writes nothing to its
  // caller's console, and a browser's chatter must not either. Nor may the
  // browser hold our caller's pipes open for as long as it runs.
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) _exit(127);
  for (int fd = 0; fd <= 2; ++fd)
    if (dup2(null, fd) < 0) _exit(127);
  // Nothing else our caller left open reaches the handler.
  close_range(3, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvp(args[0], args);
  _exit(127);
}

}  // namespace

int StartDetached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return 0;
  // Built before fork: the children only call exec.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // Double fork: the middle child ends at once and is reaped here; the
  // handler is left to init, which reaps it, so no zombie remains.
  const pid_t middle = fork();
  if (middle < 0) return 0;
  if (middle == 0) {
    const pid_t handler = fork();
    if (handler == 0) ExecHandler(args.data());
    _exit(handler < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}
