// remove, front, clear, show and setup. The list commands are the job list
// dialog's operations (mark and delete, swap with the first, delete all), run
// while this program holds the list's lock, so that what they check (is the
// job being cut?) still holds when they change the list.
#include "tools/queue/commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "import/import.h"
#include "platform/api/host.h"
#include "platform/api/profile.h"
#include "plotdata/plot_text.h"
#include "queue/queue.h"
#include "records/job_list_entry.h"
#include "tools/common/job_options.h"

namespace queuetool {
namespace {

// Every message goes to stderr with the program's prefix, so that stdout carries only results.
void Say(const std::string& text) { std::fprintf(stderr, "bladerun-queue: %s\n", text.c_str()); }

// The name is put between double quotes as it stands, without escaping.
std::string Quoted(const JobListEntry& e) { return std::string("\"") + e.jobName + "\""; }

// A job being cut carries the active mark; bladerun removes entry 1 when it
// is done with it, so that entry must stay where it is and what it is.
std::string BeingCut(int n, const JobListEntry& e) {
  return "job " + std::to_string(n) + " " + Quoted(e) +
         " is being cut (or was cut when bladerun stopped; its next start removes it) and is left as it is";
}

// Reads every entry in one go. On failure it tells the user and returns false, and callers then
// exit with kExitFailed.
bool ReadList(std::vector<JobListEntry>* entries) {
  if (ReadAllEntries(nullptr, entries)) return true;
  Say("the job list cannot be read");
  return false;
}

// Job numbers count from 1. With 3 entries, only 1, 2 and 3 pass; 0 or 4 gets a message that gives
// the count.
bool InRange(int n, size_t count) {
  if (n >= 1 && static_cast<size_t>(n) <= count) return true;
  Say("there is no job " + std::to_string(n) + " (the list holds " + std::to_string(count) + ")");
  return false;
}

// The lock is held until return. The numbers are sorted and deduplicated, so "3 1 3" becomes 1, 3.
// Every number is checked before anything changes, so a bad number or a job being cut leaves the
// list untouched.
int Remove(std::vector<int> numbers) {
  ListHold hold;
  std::vector<JobListEntry> entries;
  if (!ReadList(&entries)) return kExitFailed;
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  for (int n : numbers) {
    if (!InRange(n, entries.size())) return kExitUsage;
    if (entries[n - 1].status == kEntryActive) {
      Say(BeingCut(n, entries[n - 1]) + "; nothing was removed");
      return kExitFailed;
    }
  }
  JobListEntry entry{};
  int16_t word = 0;
  bool ok;
  // After deduplication, as many in-range numbers as there are entries must be every number from 1
  // to the count, so one delete-all replaces the marking.
  if (numbers.size() == entries.size()) {
    ok = JobListOp(nullptr, &entry, kListDeleteAll, &word) == 1;
  } else {
    ok = true;
    // From the last up, so that the numbers of the rest stay valid.
    for (auto it = numbers.rbegin(); ok && it != numbers.rend(); ++it) {
      word = static_cast<int16_t>(*it);
      ok = JobListOp(nullptr, &entry, kListMarkDelete, &word) == 1;
    }
    // The marked entries are deleted in a single step, and only when every mark succeeded.
    ok = ok && JobListOp(nullptr, &entry, kListDeleteMarked, &word) == 1;
  }
  if (!ok) return kExitFailed;
  // Names come from the list as it was read before the change, so each line pairs the number the
  // user gave with the job it named.
  for (int n : numbers) std::printf("removed %d %s\n", n, Quoted(entries[n - 1]).c_str());
  return kExitDone;
}

int Front(int n) {
  ListHold hold;
  std::vector<JobListEntry> entries;
  if (!ReadList(&entries)) return kExitFailed;
  if (!InRange(n, entries.size())) return kExitUsage;
  // Only entry 1 is checked, because the swap moves entry 1 and a job being cut must stay first.
  if (entries[0].status == kEntryActive) {
    Say(BeingCut(1, entries[0]) + "; job " + std::to_string(n) + " can go to the front when it is done");
    return kExitFailed;
  }
  JobListEntry entry{};
  int16_t word = static_cast<int16_t>(n);
  // The list operation receives n through word and swaps that job with the first one.
  if (JobListOp(nullptr, &entry, kListSwapFirst, &word) != 1) return kExitFailed;
  std::printf("job %d %s is next\n", n, Quoted(entries[n - 1]).c_str());
  return kExitDone;
}

// An empty list counts as done and prints nothing.
int Clear() {
  ListHold hold;
  std::vector<JobListEntry> entries;
  if (!ReadList(&entries)) return kExitFailed;
  if (entries.empty()) return kExitDone;
  JobListEntry entry{};
  int16_t word = 0;
  int kept = 0;
  bool ok = true;
  // Each job being cut is reported and counted; those jobs are kept.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].status == kEntryActive) {
      Say(BeingCut(static_cast<int>(i + 1), entries[i]));
      ++kept;
    }
  }
  if (kept == 0) {
    ok = JobListOp(nullptr, &entry, kListDeleteAll, &word) == 1;
  } else {
    // Walks from the last entry down and marks every entry that is not active, so that the numbers
    // still to be marked stay valid.
    for (size_t i = entries.size(); ok && i > 0; --i) {
      if (entries[i - 1].status == kEntryActive) continue;
      word = static_cast<int16_t>(i);
      ok = JobListOp(nullptr, &entry, kListMarkDelete, &word) == 1;
    }
    ok = ok && JobListOp(nullptr, &entry, kListDeleteMarked, &word) == 1;
  }
  if (!ok) return kExitFailed;
  // With 5 entries and 1 being cut, this prints "removed 4 jobs".
  std::printf("removed %zu jobs\n", entries.size() - static_cast<size_t>(kept));
  return kExitDone;
}

// Divides by 100 and keeps one decimal: 2550 gives "25.5".
std::string Millimetres(double units) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", units / 100);
  return text;
}

// The job's plot data file, summed up: size, paths and what the user set.
void ShowPlotFile(const std::string& file) {
  // The whole file is read into memory and decoded. A file that cannot be opened, or that does not
  // decode, gets a one-line note instead of the summary.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::printf("data file:  %s (cannot be read)\n", file.c_str());
    return;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  plottext::PlotImage image;
  std::vector<std::string> warnings;
  std::string error;
  if (!plottext::DecodePlotBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image,
                                 &warnings, &error)) {
    std::printf("data file:  %s (%zu bytes; not a whole plot data file: %s)\n", file.c_str(), bytes.size(),
                error.c_str());
    return;
  }
  // These start at the opposite extremes and grow into the bounding box of every path that has
  // points. When no path has points, left stays above right.
  int64_t left = INT64_MAX, bottom = INT64_MAX, right = INT64_MIN, top = INT64_MIN;
  for (const auto& p : image.paths) {
    if (p.points.empty()) continue;
    left = std::min<int64_t>(left, p.left);
    bottom = std::min<int64_t>(bottom, p.bottom);
    right = std::max<int64_t>(right, p.right);
    top = std::max<int64_t>(top, p.top);
  }
  const HeaderBlock& h = image.header;
  std::printf("data file:  %s (%zu bytes)\n", file.c_str(), bytes.size());
  // left <= right holds only when at least one path had points; otherwise there is nothing to cut.
  if (left <= right)
    std::printf("size:       %s x %s mm (along the roll x across), %zu paths\n",
                Millimetres(static_cast<double>(right - left)).c_str(),
                Millimetres(static_cast<double>(top - bottom)).c_str(), image.paths.size());
  else
    std::printf("size:       nothing to cut\n");
  std::printf("copies:     %d%s", h.copies(), h.copiesAcross() ? " across the media" : "");
  if (h.copiesAcross()) std::printf(", %s mm apart", Millimetres(h.copyGap()).c_str());
  // The origin values are printed as they are, without the division that Millimetres applies.
  std::printf("\nposition:   %g mm along, %g mm across\n", static_cast<double>(h.originX()),
              static_cast<double>(h.originY()));
  std::printf("media:      %s mm wide\n", Millimetres(h.mediaWidth()).c_str());
  if (h.cutFrame()) std::printf("frame:      %s mm margin\n", Millimetres(h.frameMargin()).c_str());
  if (h.panels()) {
    int rows = 0;
    while (rows + 1 < 50 && h.rowBounds(static_cast<size_t>(rows) + 1) != -1) ++rows;
    std::printf("panels:     %d x %d (columns x rows), overlap %s mm\n", std::max<int>(1, h.panelColumns()),
                rows, Millimetres(h.rowOverlap() / 100.0).c_str());
  }
  if (h.waitAfterJob()) std::printf("wait:       for the user after this job\n");
  std::printf("device:     %s\n", h.description());
}

// Show only reads the list, so it takes no lock.
int Show(int n) {
  std::vector<JobListEntry> entries;
  if (!ReadList(&entries)) return kExitFailed;
  if (!InRange(n, entries.size())) return kExitUsage;
  const JobListEntry& e = entries[n - 1];
  std::printf("job:        %d\nname:       %s\nport:       %s\nstatus:     %s\n", n, e.jobName, e.port,
              e.status == kEntryActive ? "being cut" : e.status == kEntryMarked ? "being removed" : "waiting");
  // An empty data file name prints "none" instead of trying to open a file.
  if (e.dataFileName[0] == '\0')
    std::printf("data file:  none\n");
  else
    ShowPlotFile(e.dataFileName);
  return kExitDone;
}

// With neither option, it only prints the stored values, and "(not set)" stands for an empty one.
int Setup(const std::string& port, const std::string& profile) {
  if (port.empty() && profile.empty()) {
    const std::string p = DefaultPort(), f = DefaultProfile();
    std::printf("port:    %s\nprofile: %s\n", p.empty() ? "(not set)" : p.c_str(), f.empty() ? "(not set)" : f.c_str());
    return kExitDone;
  }
  // One byte of the port field is kept for the terminator, so the word may hold at most the field
  // size minus one characters.
  if (!port.empty() && port.size() >= sizeof(JobListEntry{}.port)) {
    Say("the port word \"" + port + "\" is too long (at most " +
        std::to_string(sizeof(JobListEntry{}.port) - 1) + " characters)");
    return kExitUsage;
  }
  std::string stored;
  if (!profile.empty()) {
    // The profile is found and parsed before anything is written, so a profile that will not parse
    // is never stored.
    const std::string file = tooloptions::FindProfile(profile);
    if (file.empty()) {
      Say("no profile \"" + profile + "\" (looked in " + tooloptions::ProfileSearchText() + ")");
      return kExitFailed;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plottext::PlotImage image;
    std::string error;
    if (svgimport::ParseProfile(text, &image, &error) != svgimport::kImportDone) {
      Say(file + ": " + error);
      return kExitFailed;
    }
    // A name stays a name (an updated installation is found again); a path
    // is kept whole, so that it holds from any directory.
    stored = profile.find('/') == std::string::npos && !std::ifstream(profile) ? profile : file;
  }
  // A Windows directory named on the command line may not be there yet.
  std::error_code ec;
  // An error here is ignored; if the directory is still missing, the write below fails and reports
  // it.
  if (!WindowsDirectory().empty()) std::filesystem::create_directories(WindowsDirectory(), ec);
  // Port and profile are written independently, so a setup with only --port keeps the stored
  // profile.
  if ((!port.empty() && !ProfileWriteString(kSetupFile, kSetupSection, kSetupPort, port.c_str())) ||
      (!stored.empty() && !ProfileWriteString(kSetupFile, kSetupSection, kSetupProfile, stored.c_str()))) {
    Say("cannot write " + ProfilePath(kSetupFile));
    return kExitFailed;
  }
  // Reads the values back, so the user sees what was actually stored.
  std::printf("port:    %s\nprofile: %s\n", DefaultPort().c_str(), DefaultProfile().c_str());
  return kExitDone;
}

}  // namespace

// Both return "" when the file or key is absent, which is the "not set" case.
std::string DefaultPort() { return ProfileGetString(kSetupFile, kSetupSection, kSetupPort, ""); }
std::string DefaultProfile() { return ProfileGetString(kSetupFile, kSetupSection, kSetupProfile, ""); }

// The options write into *c while the command line is parsed, so c must outlive parsing. front and
// show share the number field.
void AddCommands(CLI::App* app, Commands* c) {
  c->remove = app->add_subcommand("remove", "remove jobs from the list (their plot data files go too)");
  c->remove->add_option("N", c->numbers, "job numbers, as list shows them")->required();
  c->front = app->add_subcommand("front", "make a job the next one");
  c->front->add_option("N", c->number, "job number")->required();
  c->clear = app->add_subcommand("clear", "remove every job that is not being cut");
  c->show = app->add_subcommand("show", "print a job's name, port, size, paths and settings");
  c->show->add_option("N", c->number, "job number")->required();
  c->setup = app->add_subcommand("setup", "set the default cutter that add uses (cutter.ini); "
                                          "without options, print it");
  c->setup->add_option("--port", c->port, "port word: COM1:, LPT1, FILE, ...");
  c->setup->add_option("--profile", c->profile, "device profile: an installed profile's name or a file");
}

// The first parsed subcommand in this order runs. When none was parsed, *ran is false and the
// usage code is returned for the caller to handle.
int RunCommands(const Commands& c, bool* ran) {
  *ran = true;
  if (c.remove->parsed()) return Remove(c.numbers);
  if (c.front->parsed()) return Front(c.number);
  if (c.clear->parsed()) return Clear();
  if (c.show->parsed()) return Show(c.number);
  if (c.setup->parsed()) return Setup(c.port, c.profile);
  *ran = false;
  return kExitUsage;
}

}  // namespace queuetool
