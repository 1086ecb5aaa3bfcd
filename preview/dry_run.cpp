#include "preview/dry_run.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <vector>

#include "output/output.h"
#include "platform/api/profile.h"
#include "platform/api/serial.h"
#include "preview/job_preview.h"
#include "queue/queue.h"
#include "records/job_list_entry.h"
#include "records/text_field.h"

namespace preview {
namespace {

// A job name as a file name: letters, digits, '-', '_' and '.' kept, the
// rest '_', never empty and never a hidden or parent name.
std::string FileNamePart(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    out += std::isalnum(c) || c == '-' || c == '_' || c == '.' ? static_cast<char>(c) : '_';
  while (!out.empty() && out[0] == '.') out[0] = '_';
  return out.empty() ? "job" : out.substr(0, 60);
}

}  // namespace

long SerialRate(const std::string& portWord) {
  std::string word = portWord;
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (word.find("COM") == std::string::npos) return 0;
  const std::string value = ProfileGetString("win.ini", "ports", word, "9600,n,8,2,p");
  SerialSettings settings{};
  if (!BuildSerialSettings(value.c_str(), &settings)) return 0;
  // The nominal constants of the fast rates are not bits per second.
  return settings.baudRate >= 50 && settings.baudRate <= 4000000 ? settings.baudRate : 0;
}

int DryRun(const std::string& folder) {
  std::vector<JobListEntry> entries;
  if (!ReadAllEntries(nullptr, &entries)) return 4;
  if (entries.empty()) {
    std::cout << "No jobs queued.\n";
    return 0;
  }
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    std::cerr << "bladerun: " << folder << ": cannot be made (" << std::strerror(errno) << ")\n";
    return 1;
  }
  int code = 0;
  int number = 0;
  for (const JobListEntry& entry : entries) {
    ++number;
    std::string port(FieldText(entry.port, sizeof entry.port));
    for (char& c : port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string name(FieldText(entry.jobName, sizeof entry.jobName));
    const std::string dataFile(FieldText(entry.dataFileName, sizeof entry.dataFileName));
    std::cout << number << "  " << EscapedText(name) << "  (" << EscapedText(port) << ")\n";
    // A CONT job is drawn as a job of its own: on the cutter it goes on
    // where the job before it ended, without starting the device again.
    if (port.find("CLOS") != std::string::npos || dataFile.empty()) {
      std::cout << "   nothing to draw: a port command, not a job\n";
      continue;
    }
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", number);
    JobPreviewRequest request;
    request.plotFile = dataFile;
    const bool slash = !folder.empty() && folder.back() == '/';
    request.pictureFile = folder + (slash ? "" : "/") + prefix + FileNamePart(name) + ".png";
    request.title = name + " (" + port + ")";
    request.baud = SerialRate(port);
    JobPreview result;
    std::string error;
    if (!PreviewJob(request, &result, &error)) {
      std::cout << "   not drawn: " << EscapedText(error) << "\n";
      code = 1;
      continue;
    }
    for (size_t i = 1; i < result.caption.size(); ++i) std::cout << "   " << result.caption[i] << "\n";
    for (const std::string& fault : result.faults) std::cout << "   stream fault: " << fault << "\n";
    std::cout << "   picture: " << request.pictureFile << "\n";
  }
  return code;
}

}  // namespace preview
