// Device profiles and the whole import: drawing plus profile into a plot
// data file that appears whole or not at all.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "import/import.h"
#include "import/profile_speeds.h"
#include "numbers/numbers.h"
#include "import/lettering.h"
#include "order/order.h"

namespace svgimport {

namespace {

// A profile's "speed.<what> = value" line: the key's word and the value's
// text, or false for any other line.
bool SpeedLine(std::string_view line, std::string_view* what, std::string_view* value) {
  const auto start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line.substr(start, 6) != "speed.") return false;
  line.remove_prefix(start + 6);
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  auto trim = [](std::string_view t) {
    const auto a = t.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return std::string_view{};
    return t.substr(a, t.find_last_not_of(" \t\r") - a + 1);
  };
  *what = trim(line.substr(0, equals));
  *value = trim(line.substr(equals + 1));
  return true;
}

}  // namespace

bool ReadProfileSpeeds(std::string_view text, double* cutMmS, double* travelMmS, std::string* error) {
  *cutMmS = 0;
  *travelMmS = 0;
  int number = 0;
  for (size_t from = 0; from <= text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(from, end - from);
    from = end + 1;
    ++number;
    std::string_view what, value;
    if (!SpeedLine(line, &what, &value)) continue;
    double* slot = what == "cut" ? cutMmS : what == "travel" ? travelMmS : nullptr;
    double speed = 0;
    const size_t used = ReadDouble(value.data(), value.data() + value.size(), &speed);
    if (!slot || used == 0 || used != value.size() || !(speed > 0) || speed > 1e6) {
      *error = "line " + std::to_string(number) + ": " +
               (slot ? "a speed in mm/s, more than 0" : "speed.cut or speed.travel") + " was expected";
      return false;
    }
    *slot = speed;
  }
  return true;
}

int ParseProfile(std::string_view text, plottext::PlotImage* image, std::string* error) {
  *image = plottext::PlotImage{};
  // The estimate's speed lines are not header fields: they are read by
  // ReadProfileSpeeds and left out here, line numbers kept.
  std::string headerText;
  headerText.reserve(text.size());
  for (size_t from = 0; from <= text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(from, end - from);
    std::string_view what, value;
    if (!SpeedLine(line, &what, &value)) headerText += line;
    if (end < text.size()) headerText += '\n';
    from = end + 1;
  }
  double cut = 0, travel = 0;
  if (!ReadProfileSpeeds(text, &cut, &travel, error)) return kImportProfile;
  if (!plottext::ParsePlotText(headerText, image, error)) return kImportProfile;
  if (!image->paths.empty() || !image->chunks.empty()) {
    *error = "a profile holds header lines only (no paths or chunks)";
    return kImportProfile;
  }
  return kImportDone;
}

namespace {

bool ReadText(const std::string& fileName, std::string* out) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes the bytes beside the final name and renames them into place.
bool WriteWhole(const std::string& fileName, const std::vector<uint8_t>& bytes, std::string* error) {
  const std::string temp = fileName + ".part" + std::to_string(getpid());
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) {
    *error = fileName + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() &&
                       std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  const int writeErrno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temp.c_str(), fileName.c_str()) != 0) {
    *error = fileName + ": cannot be written (" + std::strerror(written && closed ? errno : writeErrno) + ")";
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// A profile whose description reads its options from a file of its own
// ("(FI:name)") names that file beside the profile: the name becomes that
// file's full path, so that bladerun finds it wherever the profile folder
// was installed or copied. A name with a directory is left as it is.
// Returns false (with a message) when the file is neither beside the
// profile nor named with its directory.
bool ResolveProfileInclude(const std::string& profileFile, HeaderBlock* header, std::string* error) {
  constexpr std::string_view kTag = "(FI:";
  constexpr size_t kMaxName = 127;  // what bladerun reads of the name
  char* text = header->description();
  const size_t size = hdr::description.size;
  std::string description(text, strnlen(text, size));
  const size_t at = description.find(kTag);
  if (at == std::string::npos) return true;
  const size_t nameAt = at + kTag.size();
  const size_t end = description.find(')', nameAt);
  if (end == std::string::npos) return true;  // the option reader reports it
  const std::string name = description.substr(nameAt, end - nameAt);
  if (name.find('/') != std::string::npos) return true;
  const size_t slash = profileFile.rfind('/');
  std::string dir = slash == std::string::npos ? "." : profileFile.substr(0, slash);
  if (char* real = ::realpath(dir.c_str(), nullptr)) {
    dir = real;
    std::free(real);
  }
  const std::string path = dir + "/" + name;
  if (::access(path.c_str(), R_OK) != 0) {
    *error = "its description reads (FI:" + name + "), and " + path +
             " is not there; keep the file beside the profile";
    return false;
  }
  description.replace(nameAt, name.size(), path);
  if (path.size() > kMaxName || description.size() >= size) {
    *error = "the full path of " + name + " (" + path + ") is too long for the description";
    return false;
  }
  std::memset(text, 0, size);
  std::memcpy(text, description.data(), description.size());
  return true;
}

}  // namespace

bool RefusesLoss(const ImportOptions& options, ImportReport* report) {
  if (report->lost.empty() || options.skipUncut) return false;
  report->error = std::to_string(report->lost.size()) + (report->lost.size() == 1 ? " element" : " elements") +
                  " of the drawing would not be cut (listed above); nothing was written. "
                  "Convert them to paths in the drawing program, or give --skip-text to cut the rest without them";
  return true;
}

int LoadProfile(const std::string& profileFile, plottext::PlotImage* image, ImportReport* report) {
  std::string profileText;
  if (!ReadText(profileFile, &profileText)) {
    report->notes.clear();
    report->error = profileFile + ": cannot be read";
    return kImportFile;
  }
  std::string error;
  if (ParseProfile(profileText, image, &error) != kImportDone ||
      !ResolveProfileInclude(profileFile, &image->header, &error)) {
    report->notes.clear();
    report->error = profileFile + ": " + error;
    return kImportProfile;
  }
  return kImportDone;
}

int WriteJob(plottext::PlotImage* image, bool ordered, const std::string& outFile, ImportReport* report) {
  // Ordered last, once the settings have made the work what is cut.
  if (ordered) cutorder::OrderPlot(image);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!plottext::EncodePlotBytes(*image, &bytes, &error)) {
    report->error = outFile + ": " + error;
    return kImportFile;
  }
  if (!WriteWhole(outFile, bytes, &report->error)) return kImportFile;
  return kImportDone;
}

int ImportDrawing(const std::string& svgFile, const std::string& profileFile,
                  const std::string& outFile, const ImportOptions& options, ImportReport* report) {
  plottext::PlotImage image;
  const int loaded = LoadProfile(profileFile, &image, report);
  if (loaded != kImportDone) return loaded;
  const int result = ImportSvgFile(svgFile, options, &image.paths, report);
  if (result != kImportDone) return result;
  if (RefusesLoss(options, report)) return kImportWouldLose;
  const int settled =
      ApplyJobSettings(options.job, options.fit, report->pageWidthMm > 0, svgFile, &image, report);
  if (settled != kImportDone) return settled;
  return WriteJob(&image, !options.drawingOrder, outFile, report);
}

}  // namespace svgimport
