// Per-job options of the import commands, and where profiles are found.
#include "tools/common/job_options.h"

#include "import/lettering.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tooloptions {
namespace fs = std::filesystem;

// Binds each option straight to a field of `v->settings` or of `v`, so the values land there when
// the command line is parsed; FinishJobOptions must run after that parse to turn the text fields
// into the importer's options.
void AddJobOptions(CLI::App* c, JobOptionValues* v) {
  svgimport::JobSettings& s = v->settings;
  auto& o = v->options;
  o.push_back(c->add_option("--copies", s.copies, "number of copies (N, 1 to 32767; header copies)"));
  o.push_back(c->add_option("--gap", s.gapMm, "space between copies laid across the media, mm (0 to 327; header copyGap)"));
  o.push_back(c->add_flag("--across", s.across, "lay the copies side by side across the media (header copiesAcross)"));
  o.push_back(c->add_option("--scale", s.scale, "scale the drawing by this factor (such as 0.5)"));
  // Width and height are kept as text because they carry a unit, and are converted only in
  // FinishJobOptions; their Option pointers are kept apart as well, so a caller can set rules on
  // these two options.
  v->width = c->add_option("--width", v->widthText,
                            "scale the cut to this length along the roll: 600mm, 60cm, 24in (mm when bare; proportional)");
  v->height = c->add_option("--height", v->heightText,
                             "scale the cut to this width across the media: 50mm, 5cm, 2in (mm when bare; proportional)");
  o.push_back(v->width);
  o.push_back(v->height);
  o.push_back(c->add_flag("--mirror", s.mirror, "mirror left and right, to cut on the back of the film"));
  o.push_back(c->add_option("--rotate", s.rotate, "turn the drawing counter-clockwise by 90, 180 or 270 degrees"));
  o.push_back(c->add_option("--weed-frame", s.weedFrameMm,
                "cut a frame around the work at this margin, mm (0 to 327; header cutFrame, frameMargin)"));
  o.push_back(c->add_flag("--weed-lines", s.weedLines,
              "with --weed-frame: cut the waste into strips by lines between the shapes"));
  o.push_back(c->add_option("--weed-margin", s.weedMarginMm,
                "weeding lines keep at least this distance from every outline, mm (default 1)"));
  o.push_back(c->add_flag("--wait", s.wait, "wait for the user after this job (header waitAfterJob)"));
  o.push_back(c->add_option("--media-width", s.mediaWidthMm,
                "usable media width, mm, instead of the profile's (header mediaWidth)"));
  o.push_back(c->add_option("--panels", v->panels,
                "cut the work in panels: auto (rows that fit the media width) or COLUMNSxROWS "
                "(header panels, rowBounds, columnBounds, panelSelect)"));
  o.push_back(c->add_option("--overlap", s.overlapMm, "panels overlap by this much, mm (default 5; header rowOverlap)"));
  o.push_back(c->add_flag("--skip-text", v->skipText,
              "cut the drawing even though its text, images or other content without outlines "
              "would not be cut"));
}

// Starts from a copy of the parsed settings, then overwrites widthMm and heightMm only when their
// text was given; an empty text leaves the value that came with the settings.
bool FinishJobOptions(const JobOptionValues& v, svgimport::ImportOptions* options, std::string* error) {
  options->job = v.settings;
  options->skipUncut = v.skipText;
  if (!v.widthText.empty() && !svgimport::ParseLengthMm(v.widthText, &options->job.widthMm)) {
    *error = "--width \"" + v.widthText + "\" is not a length (600mm, 60cm, 24in)";
    return false;
  }
  if (!v.heightText.empty() && !svgimport::ParseLengthMm(v.heightText, &options->job.heightMm)) {
    *error = "--height \"" + v.heightText + "\" is not a length (50mm, 5cm, 2in)";
    return false;
  }
  // ParsePanels writes its own message into `error`, so none is built here; a failure here skips
  // CheckJobSettings.
  if (!v.panels.empty() && !svgimport::ParsePanels(v.panels, &options->job, error)) return false;
  return svgimport::CheckJobSettings(options->job, error);
}

namespace {

// Folders in search order: the installed profiles, then $BLADERUN_PROFILES, then the source
// tree's. For a program at /usr/local/bin/bladerun-plot the first is
// /usr/local/share/bladerun/profiles.
std::vector<fs::path> ProfileFolders() {
  std::vector<fs::path> folders;
  char buf[4096];
  // readlink adds no terminating NUL, so the path is built from the returned length; on failure n
  // is -1 and the installed folder is left out.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  fs::path programDir;
  if (n > 0) programDir = fs::path(std::string(buf, static_cast<size_t>(n))).parent_path();
  if (!programDir.empty()) folders.push_back(programDir.parent_path() / "share" / "bladerun" / "profiles");
  // An unset or empty variable adds no folder.
  if (const char* env = std::getenv("BLADERUN_PROFILES"); env && *env) folders.push_back(env);
#ifdef BLADERUN_SOURCE_PROFILES
  // A program of the build tree (beside its CMakeCache.txt) finds the source's profiles.
  std::error_code ec;
  if (!programDir.empty() && fs::exists(programDir / "CMakeCache.txt", ec))
    folders.push_back(BLADERUN_SOURCE_PROFILES);
#endif
  return folders;
}

}  // namespace

std::string FindProfile(const std::string& nameOrPath) {
  std::error_code ec;
  if (nameOrPath.empty()) return {};
  // An existing file given by name or path wins over any profile folder and comes back absolute;
  // the error_code overloads report failures as false instead of throwing.
  if (fs::is_regular_file(nameOrPath, ec)) return fs::absolute(nameOrPath, ec).string();
  // A missing file given with a slash is not looked up by name.
  if (nameOrPath.find('/') != std::string::npos) return {};
  for (const fs::path& folder : ProfileFolders()) {
    // Within each folder the exact name is tried before name + ".profile", so "vinyl" matches
    // folder/vinyl ahead of folder/vinyl.profile; the first folder with a match wins.
    for (const std::string& file : {nameOrPath, nameOrPath + ".profile"}) {
      const fs::path candidate = folder / file;
      if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
    }
  }
  return {};
}

std::string ProfileSearchText() {
  std::string text;
  // Lists the folders in the same order FindProfile searches them, joined by ", ".
  for (const fs::path& folder : ProfileFolders()) text += (text.empty() ? "" : ", ") + folder.lexically_normal().string();
  return text;
}

}  // namespace tooloptions
