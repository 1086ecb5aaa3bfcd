// The recorded stream read back into the picture's strokes by the decoder
// of the job's dialect.
#pragma once

#include <string>
#include <vector>

#include "preview/preview.h"
#include "preview/record_job.h"

namespace preview {

// Fills the picture's strokes, scale, media width and stream figures from
// the recording. Faults the decoder found are added to *faults (the picture
// is still made). False with *error when the stream cannot be read at all.
bool ReadBackStream(const Recording& recording, Picture* picture, std::vector<std::string>* faults,
                    std::string* error);

}  // namespace preview
