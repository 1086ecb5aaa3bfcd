// The host's entry of bladerun: reads the host options, then runs the program.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "platform/api/entry.h"
#include "platform/posix/host_options.h"
#include "preview/dry_run.h"

// Reads the host options from the command line, then runs either a dry run or the program itself.
// The program's exit code is passed through, except that a clean run which met another instance
// reports kExitAlreadyRunning.
int main(int argc, char** argv) {
  CLI::App app{"bladerun: sends the jobs of the job list to the cutter, one after another."};
  HostOptions options;
  bool yes = false, no = false;
  app.add_option("--windir", options.windir,
                 "The Windows directory (job list, settings, port links); default "
                 "$BLADERUN_WINDIR, else ~/.local/share/bladerun")
      ->type_name("DIR");
  app.add_flag("--batch", options.batch, "Never prompt, even on a terminal");
  auto* yesOption = app.add_flag("--yes", yes, "Answer Yes to questions that are not prompted (default)");
  auto* noOption = app.add_flag("--no", no, "Answer No to questions that are not prompted");
  yesOption->excludes(noOption);
  app.add_option("--output", options.outputFile,
                 "The file that output to FILE goes to (instead of asking for it); a "
                 "folder (or a name ending in /) takes one file per job, named after it; "
                 "with --dry-run, the folder for the pictures (default: the current one)")
      ->type_name("FILE");
  bool dryRun = false;
  app.add_flag("--dry-run", dryRun,
               "Draw every queued job as a picture (NN-NAME.png) of the stream the cutter would get; "
               "nothing is sent and the job list is left as it is");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help text or the error. A zero code, as for --help, stays 0, and every
    // other parse failure becomes 2.
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  options.answerYes = !no;
  options.yesGiven = yes;
  SetHostOptions(options);
  // A dry run installs no signal handlers and never reaches ProgramEntry. An empty --output means
  // the current directory.
  if (dryRun) return preview::DryRun(options.outputFile.empty() ? "." : options.outputFile);
  // Handlers go in before ProgramEntry, so a signal that comes before the core names its event
  // window ends the program at once.
  InstallSignalHandlers();
  int code = ProgramEntry(static_cast<InstanceHandle>(::getpid()), 1);
  // ProgramEntry returning 0 after the single-instance claim found a running bladerun gives 5. A
  // nonzero code is returned as it is.
  return code == 0 && OtherInstanceFound() ? kExitAlreadyRunning : code;
}
