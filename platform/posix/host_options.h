// Options of the real host backend, set by a host program (bladerun's main,
// the tools) from its command line before it calls into the core. The core
// never includes this header.
#pragma once

#include <string>

struct HostOptions {
  std::string windir;      // the Windows directory; empty: $BLADERUN_WINDIR, else the default
  bool batch = false;      // never prompt, even on a terminal
  bool answerYes = true;   // the answer to Yes/No questions that are not prompted
  bool yesGiven = false;   // --yes itself was given: an existing --output file may be replaced
  std::string outputFile;  // the save dialog's answer (a file, or a folder for one file per
                           // job); empty: prompt (or cancel in batch)
};

// Replaces the options in force. A relative windir or output file is taken
// from the current directory.
void SetHostOptions(const HostOptions& options);
const HostOptions& CurrentHostOptions();

// Lets SIGINT, SIGTERM and SIGHUP end the program cleanly (SIGPIPE is ignored). Until the core names the
// window for outside events (SetOutsideEventWindow), a signal ends the program
// at once, as it would by default. Afterwards the first signal becomes a
// kMsgClose for that window at the next message poll, and it interrupts a
// waiting terminal prompt (which then answers No / Cancel); a second signal
// before that close was handled ends the program at once.
void InstallSignalHandlers();

// True once the single-instance claim found another bladerun on the same
// Windows directory (and said so on stderr): the program then ends with
// kExitAlreadyRunning instead of 0.
bool OtherInstanceFound();
inline constexpr int kExitAlreadyRunning = 5;

// The lock file whose flock marks the running instance for a Windows
// directory: <windir>/<title>.lck.
std::string InstanceLockPath(const std::string& windir, const char* title);
