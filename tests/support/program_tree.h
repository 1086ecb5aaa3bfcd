// What the whole-program tests share: bladerun copied into a program folder
// of its own (cutter.ini beside it is then the test's), a Windows directory
// beside it, and the plain text device their jobs are written for.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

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

}  // namespace testjob
