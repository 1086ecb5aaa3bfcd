/*
 * Records the job's stream, reads it back with its dialect's decoder into a picture with the
 * request's title, speeds and rate, then measures, captions and draws it.
 */
#include "preview/job_preview.h"

#include "preview/record_job.h"
#include "preview/stream_moves.h"

namespace preview {

bool PreviewJob(const JobPreviewRequest& request, JobPreview* result, std::string* error) {
  *result = JobPreview{};
  Recording recording;
  if (!RecordJob(request.plotFile, &recording, error)) return false;

  Picture picture;
  if (!ReadBackStream(recording, &picture, &result->faults, error)) return false;
  picture.title = request.title.empty() ? request.plotFile : request.title;
  picture.cutSpeedMmS = request.cutSpeedMmS;
  picture.travelSpeedMmS = request.travelSpeedMmS;
  picture.baud = request.baud;

  result->figures = Measure(picture);
  result->caption = Caption(picture, result->figures);
  result->bytes = picture.bytes;
  result->commands = picture.commands;
  result->family = recording.family;
  // Filled before drawing, so the caller has the figures and caption even when Render fails.
  return Render(picture, request.pictureFile, request.maxSide, error);
}

}  // namespace preview
