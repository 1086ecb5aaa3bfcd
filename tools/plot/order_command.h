// bladerun-plot order: reorders the cut of an existing plot data file.
#pragma once

#include <string>

namespace CLI {
class App;
}

struct OrderCommandArgs {
  std::string in, out;
  bool roll = false, sheets = false;  // override the header's sheet mode
  double bandMm = 0;                  // band width on a roll; 0 chooses
};

// Adds the subcommand to the program's command line.
CLI::App* AddOrderCommand(CLI::App* app, OrderCommandArgs* args);

// Reads args.in, orders its cut, writes args.out whole (or not at all) and
// tells what the order saves on stderr. Returns the exit code: 0 written,
// 1 failed.
int RunOrderCommand(const OrderCommandArgs& args);
