// What the whole-program tests share: bladerun copied into a program folder
// of its own (cutter.ini beside it is then the test's), a Windows directory
// beside it, and the plain text device their jobs are written for.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace testjob {

// A family 0 device of PU/PD commands; its step is `scaleDivisor` data
// units (1: one device unit per 1/100 mm).
inline std::string TextDevice(const char* scaleDivisor = "1") {
  return std::string("header.description = IN;\n"
                     "header.penUp = PU\n"
                     "header.penDown = PD\n"
                     "header.separator = ,\n"
                     "header.terminator = ;\n"
                     "header.endOfJob = PU0,0;\n"
                     "header.scaleDivisor = ") +
         scaleDivisor + "\nheader.copies = 1\n";
}

// A long zigzag on that device: a millimetre per point along the roll, odd
// points 50 mm across.
inline std::string Zigzag(int points, const char* scaleDivisor = "1") {
  std::ostringstream s;
  s << TextDevice(scaleDivisor) << "path 0\nM 0 0\n";
  for (int i = 1; i < points; ++i) s << "L " << i * 100 << " " << (i % 2) * 5000 << "\n";
  return s.str();
}

// root/prog/bladerun with its resource library, and the Windows directory
// root/win with its jobs and dosdevices folders.
struct ProgramTree {
  std::string root, prog, win;

  void Make(const std::string& at) {
    namespace fs = std::filesystem;
    root = at;
    prog = root + "/prog/bladerun";
    win = root + "/win";
    fs::create_directories(root + "/prog");
    fs::create_directories(win + "/dosdevices");
    fs::create_directories(win + "/jobs");
    fs::copy_file(proc::BuildDir() + "/bladerun", prog);
    fs::copy_file(proc::BuildDir() + "/BLADERUN.DLX", root + "/prog/BLADERUN.DLX");
  }
};

// Writes the plot text beside the trees (root/NAME.txt), encodes it into
// win/jobs/NAME.plt with bladerun-plot and queues it with bladerun-queue.
// Empty when done, else what the tool said.
inline std::string QueueText(const ProgramTree& tree, const std::string& name, const std::string& port,
                             const std::string& text) {
  const std::string txt = tree.root + "/" + name + ".txt", plt = tree.win + "/jobs/" + name + ".plt";
  std::ofstream(txt) << text;
  if (proc::Run({proc::BuildDir() + "/bladerun-plot", "encode", txt, plt}, tree.root + "/plot") != 0)
    return "bladerun-plot encode: " + proc::ReadWhole(tree.root + "/plot.err");
  if (proc::Run({proc::BuildDir() + "/bladerun-queue", "--windir", tree.win, "add", "--port", port, "--name",
                 name, "--data", plt},
                tree.root + "/queue") != 0)
    return "bladerun-queue add: " + proc::ReadWhole(tree.root + "/queue.err");
  return "";
}

// The fixture of the whole-program tests: the program tree in a folder of
// its own, and plot texts queued on it.
class ProgramTest : public ::testing::Test {
 protected:
  explicit ProgramTest(const char* folder) : tmp_(folder) {}
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    ProgramTree tree;
    tree.Make(tmp_.path());
    root_ = tree.root, prog_ = tree.prog, win_ = tree.win;
  }
  void Queue(const std::string& name, const std::string& port, const std::string& text) {
    const std::string error = QueueText({root_, prog_, win_}, name, port, text);
    ASSERT_TRUE(error.empty()) << error;
  }

  proc::TempDir tmp_;
  std::string root_, prog_, win_;
};

}  // namespace testjob
