// Jobs of the engine tests written in the plot text form: encoded into the
// plot data file of the scripted Windows directory and read as the job loop
// reads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "plotdata/plot_text.h"
#include "plotdata/plotdata.h"
#include "records/records.h"

namespace jobtext {

// The text with each header field kept only where it is given last, so that
// a test can put a field on top of a shared device.
inline std::string LastFieldWins(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  std::string merged;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string name = lines[i].substr(0, lines[i].find(' ') + 1);
    bool later = false;
    for (size_t j = i + 1; j < lines.size() && name.rfind("header.", 0) == 0; ++j)
      later = later || lines[j].rfind(name, 0) == 0;
    if (!later) merged += lines[i] + "\n";
  }
  return merged;
}

// Writes <windir>/job.plt from the text (last field wins), names it in the
// job's list entry and reads it into job.paths.
inline void Load(const std::string& text, JobRecord& job) {
  plottext::PlotImage image;
  std::string error;
  ASSERT_TRUE(plottext::ParsePlotText(LastFieldWins(text), &image, &error)) << error;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plottext::EncodePlotBytes(image, &bytes, &error)) << error;
  const std::string path = fake::WindowsDir() + "/job.plt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::strncpy(job.listEntry.dataFileName, path.c_str(), sizeof job.listEntry.dataFileName - 1);
  FreePaths(job.paths);
  job.paths = nullptr;
  ASSERT_EQ(ReadPlotFile(), 1);
}

}  // namespace jobtext
