// The knife speeds a device profile may name for time estimates.
#pragma once

#include <string>
#include <string_view>

namespace svgimport {

// "speed.cut = 400" and "speed.travel = 800", in mm/s; the device never gets
// them, and ParseProfile leaves these lines out of the header. Zero for those
// the profile does not name. False with "line N: what" in *error when a
// value is not a positive number or the key is not one of the two.
bool ReadProfileSpeeds(std::string_view text, double* cutMmS, double* travelMmS, std::string* error);

}  // namespace svgimport
