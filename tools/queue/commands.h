// The commands of bladerun-queue beyond add, list and count: remove, front,
// clear and show (the job list dialog's operations, from the command line),
// setup (the default cutter) and the default cutter's use by add.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace queuetool {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Where the default cutter is kept: cutter.ini in the Windows directory.
inline constexpr const char* kSetupFile = "cutter.ini";
inline constexpr const char* kSetupSection = "CUTTER";
inline constexpr const char* kSetupPort = "PORT";
inline constexpr const char* kSetupProfile = "PROFILE";

// The subcommands and their values.
struct Commands {
  CLI::App* remove = nullptr;
  CLI::App* front = nullptr;
  CLI::App* clear = nullptr;
  CLI::App* show = nullptr;
  CLI::App* setup = nullptr;
  std::vector<int> numbers;  // remove
  int number = 0;            // front, show
  std::string port, profile; // setup
};

// Registers remove, front, clear, show and setup on the program.
void AddCommands(CLI::App* app, Commands* commands);

// Runs the one that was parsed; false in *ran when none was.
int RunCommands(const Commands& commands, bool* ran);

// The default port word and profile from the setup (empty when not set up).
std::string DefaultPort();
std::string DefaultProfile();

}  // namespace queuetool
