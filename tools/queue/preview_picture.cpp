/*
 * Draws the job just queued into a picture: it fills a preview request with the plot data file, a
 * title made of the name and port, and the port's line rate, then runs preview::PreviewJob and
 * prints what it reports.
 */
#include "tools/queue/preview_picture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "import/import.h"
#include "import/profile_speeds.h"
#include "preview/dry_run.h"
#include "preview/job_preview.h"
#include "records/text_field.h"

namespace queuetool {

int PreviewQueuedJob(const std::string& dataFile, const std::string& port, const std::string& name,
                     const std::string& picture, const std::string& profileFile) {
  preview::JobPreviewRequest request;
  request.plotFile = dataFile;
  request.pictureFile = picture;
  request.title = name + " (" + port + ")";
  request.baud = preview::SerialRate(port);

  std::string error;
  if (!profileFile.empty()) {
    std::ifstream in(profileFile, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Speeds that cannot be read end the call here with 1, before any drawing; without a profile
    // file the request's speeds stay as constructed.
    if (!svgimport::ReadProfileSpeeds(text, &request.cutSpeedMmS, &request.travelSpeedMmS, &error)) {
      std::fprintf(stderr, "bladerun-queue: %s: %s; no preview\n", profileFile.c_str(), error.c_str());
      return 1;
    }
  }
  preview::JobPreview result;
  if (!preview::PreviewJob(request, &result, &error)) {
    std::fprintf(stderr, "bladerun-queue: no preview: %s (the job stays queued)\n",
                 EscapedText(error).c_str());
    return 1;
  }
  // The caption's first line is not printed; the rest follow indented, then one line per stream
  // fault.
  for (size_t i = 1; i < result.caption.size(); ++i) std::printf("  %s\n", result.caption[i].c_str());
  for (const std::string& fault : result.faults)
    std::printf("  stream fault: %s\n", EscapedText(fault).c_str());
  std::printf("preview: %s\n", EscapedText(picture).c_str());
  return 0;
}

}  // namespace queuetool
