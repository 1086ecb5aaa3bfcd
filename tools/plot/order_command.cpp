// bladerun-plot order JOB.plt -o OUT.plt [--roll|--sheets] [--band MM]
#include "tools/plot/order_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "order/order.h"
#include "plotdata/plot_text.h"

namespace {

// Writes the bytes beside the final name and renames them into place.
bool WriteWhole(const std::string& fileName, const std::vector<uint8_t>& bytes) {
  // The pid suffix keeps two runs aimed at the same output from sharing one temporary file.
  const std::string temp = fileName + ".part" + std::to_string(getpid());
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) {
    std::cerr << "bladerun-plot: cannot write " << fileName << " (" << std::strerror(errno) << ")\n";
    return false;
  }
  // fflush then fsync push the bytes to storage before the rename makes them the visible file.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() &&
                       std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  // Closed whether or not the write succeeded, so the stream is always released.
  const bool closed = std::fclose(f) == 0;
  // Because the input was read whole into memory first, the output may be the input file itself;
  // the rename replaces it in one step.
  if (!written || !closed || std::rename(temp.c_str(), fileName.c_str()) != 0) {
    std::cerr << "bladerun-plot: cannot write " << fileName << " (" << std::strerror(errno) << ")\n";
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

std::string Metres(double units) {
  char text[32];
  // Units are hundredths of a millimetre, so 100000 make a metre: 250000 units print as 2.50 m.
  std::snprintf(text, sizeof text, "%.2f m", units / 100000.0);
  return text;
}

}  // namespace

CLI::App* AddOrderCommand(CLI::App* app, OrderCommandArgs* args) {
  CLI::App* order = app->add_subcommand(
      "order", "Order the cut of a plot data file: inner shapes first, short travel, a roll moving one way");
  order->add_option("JOB.plt", args->in, "plot data file")->required();
  order->add_option("-o,--output", args->out, "plot data file to write (may be JOB.plt itself)")->required();
  CLI::Option* roll = order->add_flag("--roll", args->roll, "cut in bands for a roll, whatever the header says");
  CLI::Option* sheets = order->add_flag("--sheets", args->sheets, "cut for single sheets, whatever the header says");
  // Giving both --roll and --sheets is a parse error.
  roll->excludes(sheets);
  order->add_option("--band", args->bandMm, "band width on a roll in mm (default: chosen from the job)")
      ->check(CLI::Range(1.0, 100000.0));
  return order;
}

int RunOrderCommand(const OrderCommandArgs& args) {
  std::ifstream in(args.in, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that cannot be opened skips the read and fails this test; a read error mid-file sets
  // badbit.
  if (!in || in.bad()) {
    std::cerr << "bladerun-plot: cannot read " << args.in << "\n";
    return 1;
  }
  plottext::PlotImage image;
  std::vector<std::string> warnings;
  std::string error;
  if (!plottext::DecodePlotBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image,
                                 &warnings, &error)) {
    std::cerr << args.in << ": " << error << "\n";
    return 1;
  }
  for (const std::string& w : warnings) std::cerr << args.in << ": warning: " << w << "\n";

  cutorder::OrderOptions options;
  // --roll forces bands and --sheets forces sheets; with neither, the file's header decides.
  options.roll = args.roll || (!args.sheets && cutorder::IsRollDevice(image.header));
  // Millimetres to units, rounded: --band 12.5 gives 1250. The default 0 stays 0, which leaves the
  // choice to OrderPaths.
  options.bandWidth = static_cast<int32_t>(std::lround(args.bandMm * 100));
  // Measured before and after on the same paths, so the summary shows what the order changed.
  const cutorder::CutFigures before = cutorder::MeasureCut(image.paths);
  cutorder::OrderPaths(&image.paths, options);
  const cutorder::CutFigures after = cutorder::MeasureCut(image.paths);

  std::vector<uint8_t> out;
  if (!plottext::EncodePlotBytes(image, &out, &error)) {
    std::cerr << args.out << ": " << error << "\n";
    return 1;
  }
  if (!WriteWhole(args.out, out)) return 1;
  // The summary goes to stderr only after the file is written.
  std::cerr << args.out << ": " << after.cuts << " cuts" << (options.roll ? " (roll)" : " (sheets)")
            << "; inner after outer " << before.violations << " -> " << after.violations
            << "; pen-up travel " << Metres(before.penUpTravel) << " -> " << Metres(after.penUpTravel)
            << "; backward media travel " << Metres(before.backwardMedia) << " -> "
            << Metres(after.backwardMedia) << "\n";
  return 0;
}
