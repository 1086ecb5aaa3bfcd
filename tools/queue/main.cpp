// bladerun-queue: the job list from the command line, through the same
// operations (and the same lock) as bladerun itself.
//
//   bladerun-queue [--windir DIR] add [--port WORD] [--name NAME] [--data FILE]
//   bladerun-queue [--windir DIR] add [--port WORD] [--name NAME] --svg DRAWING.svg
//                                     [--profile PROFILE] [--layer NAME]... [--fit]
//                                     [job options: --copies N, --panels auto, ...]
//                                     [--order cut|drawing]
//                                          imports the drawing into <windir>/jobs
//                                          and queues that file; port and profile
//                                          default to the setup's
//   bladerun-queue [--windir DIR] remove N... | front N | clear | show N
//   bladerun-queue [--windir DIR] setup [--port WORD] [--profile PROFILE]
//   bladerun-queue [--windir DIR] add [--port WORD] [--name NAME] --text TEXT --height 50mm
//                                     [--profile PROFILE] [job options as --svg]
//                                          lettering (lettering_job.h)
//   bladerun-queue [--windir DIR] list     one line per entry:
//                                          number, status, port word, job name, data file
//   bladerun-queue [--windir DIR] list --interrupted   jobs stopped after part was sent
//   bladerun-queue [--windir DIR] requeue N            queue one of those again
//   bladerun-queue [--windir DIR] count
//
// Exit codes: 0 done, 1 failed, 2 usage (a text too long for its field included),
// 3 the drawing holds nothing that can be cut, 4 shown content would not be
// cut and --skip-text was not given (nothing queued in either case).
#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "import/import.h"
#include "plotdata/plot_text.h"
#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/posix/host_options.h"
#include "queue/queue.h"
#include "records/job_list_entry.h"
#include "records/text_field.h"
#include "tools/queue/checks.h"
#include "tools/queue/lettering_job.h"
#include "tools/common/job_options.h"
#include "tools/queue/commands.h"
#include "tools/queue/interrupted.h"
#include "tools/queue/preview_picture.h"
#include "tools/queue/test_cut.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNothingToCut = 3;
constexpr int kExitWouldLose = 4;

// Copies text into a fixed field, or says why it does not fit. Nothing is cut.
bool PutField(char* field, size_t size, const std::string& text, const char* what) {
  if (text.size() > size - 1) {
    std::fprintf(stderr, "bladerun-queue: the %s \"%s\" is %zu characters long; at most %zu fit\n",
                 what, text.c_str(), text.size(), size - 1);
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    std::fprintf(stderr, "bladerun-queue: the %s holds a NUL character\n", what);
    return false;
  }
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

// add --preview: the picture to draw of the job once queued, and the
// profile whose speeds time it.
std::string gPreviewPicture, gPreviewProfile;

int Add(const std::string& port, const std::string& name, const std::string& data) {
  JobListEntry entry;
  std::memset(&entry, 0, sizeof entry);
  if (port.empty()) {
    std::fprintf(stderr, "bladerun-queue: the port word is empty\n");
    return kExitUsage;
  }
  // bladerun opens the plot data file from its own working directory, so the
  // entry names it by its full path.
  std::string dataPath;
  if (!data.empty()) {
    std::error_code ec;
    dataPath = std::filesystem::absolute(data, ec).string();
    if (ec) {
      std::fprintf(stderr, "bladerun-queue: cannot make a full path of \"%s\"\n", data.c_str());
      return kExitFailed;
    }
  }
  if (!PutField(entry.port, sizeof entry.port, port, "port word") ||
      !PutField(entry.jobName, sizeof entry.jobName, name, "job name") ||
      !PutField(entry.dataFileName, sizeof entry.dataFileName, dataPath, "data file path"))
    return kExitUsage;
  std::string why;
  if (!queuecheck::PortWordTaken(port, &why)) {
    std::fprintf(stderr, "bladerun-queue: the port word \"%s\" is not taken: %s\n",
                 EscapedText(port).c_str(), why.c_str());
    return kExitUsage;
  }
  std::string upper;
  for (char c : port) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (dataPath.empty() && upper.find("CLOS") == std::string::npos) {
    std::fprintf(stderr, "bladerun-queue: a job needs its plot data file (--data); nothing queued\n");
    return kExitUsage;
  }
  if (!dataPath.empty() && !queuecheck::PlotDataReadable(dataPath, &why)) {
    std::fprintf(stderr, "bladerun-queue: %s %s; nothing queued\n", EscapedText(dataPath).c_str(),
                 why.c_str());
    return kExitFailed;
  }
  int16_t word = 0;
  if (JobListOp(nullptr, &entry, kListAppend, &word) != 1) return kExitFailed;
  std::printf("queued \"%s\" on %s: %s\n", EscapedText(name).c_str(), EscapedText(port).c_str(),
              dataPath.empty() ? "(no plot data file)" : EscapedText(dataPath).c_str());
  // A picture that cannot be made leaves the job queued: the exit says so.
  if (!gPreviewPicture.empty() && !dataPath.empty() &&
      queuetool::PreviewQueuedJob(dataPath, port, name, gPreviewPicture, gPreviewProfile) != 0)
    return kExitFailed;
  return kExitDone;
}

// A new file name in the jobs folder of the Windows directory, from the job
// name (letters, digits, '-' and '_' kept; short enough for the entry's field).
std::string NewJobFile(const std::string& name) {
  const std::string dir = WindowsDirectory() + "/jobs";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string stem;
  for (char c : name) {
    if (stem.size() >= 24) break;
    stem += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  }
  if (stem.empty()) stem = "job";
  return queuecheck::ClaimJobFile(dir, stem);
}

// Imports the drawing into the jobs folder and queues that file. The file is
// removed again when the entry cannot be appended.
int AddDrawing(const std::string& port, const std::string& name, const std::string& svg,
               const std::string& profileName, const svgimport::ImportOptions& options) {
  if (WindowsDirectory().empty()) {
    std::fprintf(stderr, "bladerun-queue: no Windows directory\n");
    return kExitFailed;
  }
  const std::string profile = tooloptions::FindProfile(profileName);
  if (profile.empty()) {
    std::fprintf(stderr, "bladerun-queue: no profile \"%s\" (looked in %s)\n", profileName.c_str(),
                 tooloptions::ProfileSearchText().c_str());
    return kExitFailed;
  }
  for (const std::string& input : {svg, profile}) {
    std::error_code ec;
    const auto status = std::filesystem::status(input, ec);
    // A missing file is the importer's to report.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      std::fprintf(stderr, "bladerun-queue: %s is no regular file (a folder, a device or a pipe); "
                   "nothing queued\n", EscapedText(input).c_str());
      return kExitFailed;
    }
  }
  const std::string jobFile = NewJobFile(name);
  if (jobFile.empty()) {
    std::fprintf(stderr, "bladerun-queue: no free file name in the jobs folder\n");
    return kExitFailed;
  }
  svgimport::ImportReport report;
  const int result = svgimport::ImportDrawing(svg, profile, jobFile, options, &report);
  for (const std::string& note : report.notes) std::fprintf(stderr, "%s\n", note.c_str());
  if (result != svgimport::kImportDone) std::remove(jobFile.c_str());  // the claimed name
  if (result == svgimport::kImportNothing) {
    std::fprintf(stderr, "%s: nothing to cut: the drawing holds no shown outlines; no job queued\n",
                 svg.c_str());
    return kExitNothingToCut;
  }
  if (result != svgimport::kImportDone) {
    std::fprintf(stderr, "%s\n", report.error.c_str());
    return result == svgimport::kImportWouldLose ? kExitWouldLose : kExitFailed;
  }
  const int added = Add(port, name, jobFile);
  if (added != kExitDone) std::remove(jobFile.c_str());
  return added;
}

// Queues the knife test cut for the profile: one job per pattern, each in a
// file of its own in the jobs folder. Stops at the first job that cannot be
// queued (the ones before it stay queued).
int AddTestCut(const std::string& port, const std::string& profile, double offsetMm) {
  std::ifstream in(profile, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::fprintf(stderr, "bladerun-queue: cannot read the profile %s\n", profile.c_str());
    return kExitFailed;
  }
  std::vector<testcut::TestCutJob> jobs;
  std::string error;
  if (!testcut::BuildTestCut(text, offsetMm, &jobs, &error)) {
    std::fprintf(stderr, "bladerun-queue: %s: %s\n", profile.c_str(), error.c_str());
    return kExitFailed;
  }
  for (const testcut::TestCutJob& job : jobs) {
    std::vector<uint8_t> bytes;
    const std::string jobFile = NewJobFile("test-cut");
    if (jobFile.empty() || !plottext::EncodePlotBytes(job.image, &bytes, &error)) {
      std::fprintf(stderr, "bladerun-queue: cannot make the test cut's job file %s\n", error.c_str());
      return kExitFailed;
    }
    std::ofstream out(jobFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "bladerun-queue: cannot write %s\n", jobFile.c_str());
      std::remove(jobFile.c_str());
      return kExitFailed;
    }
    const int added = Add(port, job.name, jobFile);
    if (added != kExitDone) {
      std::remove(jobFile.c_str());
      return added;
    }
  }
  if (jobs.size() == 1)
    std::printf("the profile has no drag-knife offset (option SM): only the pressure test was "
                "queued; --knife-offset MM adds the offset row\n");
  return kExitDone;
}

// The entry count; a missing list is an empty one. False when the list could
// not be counted (its message has been shown).
bool Count(int16_t* count) {
  char path[kListPathSize];
  if (!LocateListFile(nullptr, path, kListFileName, kListPathSize)) return false;
  if (HL_ANZAHL(nullptr, path, count) == 1) return true;
  *count = 0;
  return ListFileMissing(path) != 0;
}

char Printable(char c) { return std::isprint(static_cast<unsigned char>(c)) ? c : '?'; }

// A field as a line shows it: control characters written out, so that a name
// cannot clear the screen or forge a line of the listing.
std::string Shown(const char* field, size_t size) { return EscapedText(FieldText(field, size)); }

int List() {
  std::vector<JobListEntry> entries;
  if (!ReadAllEntries(nullptr, &entries)) return kExitFailed;
  int n = 0;
  for (const JobListEntry& entry : entries)
    std::printf("%d\t%c\t%s\t%s\t%s\n", ++n, Printable(entry.status),
                Shown(entry.port, sizeof entry.port).c_str(),
                Shown(entry.jobName, sizeof entry.jobName).c_str(),
                Shown(entry.dataFileName, sizeof entry.dataFileName).c_str());
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The job list of bladerun (CUTTER.DAT): add, list and count jobs."};
  app.require_subcommand(1, 1);
  std::string windir;
  app.add_option("--windir", windir, "the Windows directory (default: $BLADERUN_WINDIR)");

  std::string port, name, data;
  CLI::App* add = app.add_subcommand("add", "append a job to the list");
  add->add_option("--port", port, "port word: COM1:, LPT1, FILE, CONT, CLOS, ... (default: the setup's)");
  add->add_option("--name", name, "job name shown in the list (default: the file's name)");
  CLI::Option* dataOption = add->add_option("--data", data, "the job's plot data file");
  std::string svg, profile;
  std::vector<std::string> layers;
  bool fit = false;
  CLI::Option* svgOption =
      add->add_option("--svg", svg, "an SVG drawing to import into the jobs folder and queue");
  add->add_option("--profile", profile,
                      "device profile for --svg: an installed profile's name or a file (default: the setup's)");
  add->add_option("--layer", layers, "with --svg: cut only this layer (repeatable)")->needs(svgOption);
  CLI::Option* fitOption = add->add_flag(
      "--fit", fit, "with --svg: cut at the media's origin, not at the drawing's place on the page "
                    "(lettering always starts there)");
  tooloptions::JobOptionValues job;
  tooloptions::AddJobOptions(add, &job);
  job.options.push_back(fitOption);
  std::string order = "cut";
  add->add_option("--order", order, "with --svg: cut (inner shapes first, short travel; default) or drawing")
      ->check(CLI::IsMember({"cut", "drawing"}))
      ->needs(svgOption);
  add->add_option("--preview", gPreviewPicture,
                  "also draw the queued job (.png or .svg) from the stream the cutter will get");
  bool testCut = false;
  double knifeOffset = 0;
  CLI::Option* testCutOption = add->add_flag(
      "--test-cut", testCut,
      "queue the knife test cut for --profile: a pressure test (20 mm square, triangle inside) "
      "and, for a drag knife, five 10 mm figures cut with knife offsets stepped around the "
      "profile's");
  add->add_option("--knife-offset", knifeOffset,
                  "with --test-cut: the middle knife offset in mm (default: the profile's SM offset)")
      ->needs(testCutOption)
      ->check(CLI::Range(0.01, 10.0));
  svgOption->excludes(dataOption);
  testCutOption->excludes(dataOption)->excludes(svgOption);
  LetteringArgs lettering;
  CLI::Option* textOption = AddLetteringJobOptions(add, svgOption, dataOption, &lettering, &job);
  // The job options go with the drawing or the lettering they shape.
  for (CLI::Option* o : job.options) {
    if (o->check_lname("scale") || o->check_lname("skip-text")) o->needs(svgOption);
    o->excludes(dataOption)->excludes(testCutOption);
  }
  CLI::App* list = app.add_subcommand("list", "print one line per entry");
  bool interrupted = false;
  list->add_flag("--interrupted", interrupted,
                 "list the jobs whose output stopped after part was sent (kept in <windir>/interrupted)");
  int requeueNumber = 0;
  CLI::App* requeue = app.add_subcommand("requeue", "queue an interrupted job again (see list --interrupted)");
  requeue->add_option("N", requeueNumber, "number from list --interrupted")->required();
  CLI::App* count = app.add_subcommand("count", "print the number of entries");
  queuetool::Commands commands;
  queuetool::AddCommands(&app, &commands);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitDone : kExitUsage;
  }

  HostOptions options;
  options.windir = windir;
  options.batch = true;  // messages go to stderr; a tool never waits for a key
  SetHostOptions(options);

  if (add->parsed()) {
    if (port.empty()) port = queuetool::DefaultPort();
    if (name.empty() && !testCut && !(svg.empty() && data.empty()))
      name = std::filesystem::path(svg.empty() ? data : svg).stem().string();
    if (name.empty() && !lettering.text.empty()) name = lettering.text.substr(0, 40);
    if ((testCut || !lettering.text.empty()) && profile.empty()) profile = queuetool::DefaultProfile();
    if (port.empty()) {
      std::fprintf(stderr, "bladerun-queue: no port: give --port, or set a default with "
                           "bladerun-queue setup --port COM1: --profile NAME\n");
      return kExitUsage;
    }
  }
  if (add->parsed() && !profile.empty()) gPreviewProfile = tooloptions::FindProfile(profile);
  if (add->parsed() && !*svgOption && !*textOption) {
    for (CLI::Option* o : job.options)
      if (*o) {
        std::fprintf(stderr, "bladerun-queue: %s goes with --svg or --text\n", o->get_name().c_str());
        return kExitUsage;
      }
  }
  if (add->parsed() && !testCut && name.empty()) {
    std::fprintf(stderr, "bladerun-queue: add needs --name\n");
    return kExitUsage;
  }
  if (add->parsed() && !profile.empty() && svg.empty() && !testCut && lettering.text.empty()) {
    std::fprintf(stderr, "bladerun-queue: --profile goes with --svg, --text or --test-cut\n");
    return kExitUsage;
  }
  if (add->parsed() && testCut) {
    if (profile.empty()) {
      std::fprintf(stderr, "bladerun-queue: no profile: give --profile, or set a default with "
                           "bladerun-queue setup --port COM1: --profile NAME\n");
      return kExitUsage;
    }
    return AddTestCut(port, tooloptions::FindProfile(profile), knifeOffset);
  }
  if (add->parsed() && !svg.empty()) {
    svgimport::ImportOptions importOptions;
    std::string error;
    if (!tooloptions::FinishJobOptions(job, &importOptions, &error)) {
      std::fprintf(stderr, "bladerun-queue: %s\n", error.c_str());
      return kExitUsage;
    }
    importOptions.layers = layers;
    importOptions.fit = fit;
    importOptions.drawingOrder = order == "drawing";
    if (profile.empty()) profile = queuetool::DefaultProfile();
    if (profile.empty()) {
      std::fprintf(stderr, "bladerun-queue: no profile: give --profile, or set a default with "
                           "bladerun-queue setup --port COM1: --profile NAME\n");
      return kExitUsage;
    }
    return AddDrawing(port, name, svg, profile, importOptions);
  }
  if (add->parsed() && !lettering.text.empty()) {
    if (profile.empty()) profile = queuetool::DefaultProfile();
    if (profile.empty()) {
      std::fprintf(stderr, "bladerun-queue: no profile: give --profile, or set a default with "
                           "bladerun-queue setup --port COM1: --profile NAME\n");
      return kExitUsage;
    }
    const std::string profileFile = tooloptions::FindProfile(profile);
    if (profileFile.empty()) {
      std::fprintf(stderr, "bladerun-queue: no profile \"%s\" (looked in %s)\n", profile.c_str(),
                   tooloptions::ProfileSearchText().c_str());
      return kExitFailed;
    }
    const std::string jobFile = WindowsDirectory().empty() ? std::string() : NewJobFile(name);
    const int made = WriteLetteringJob(lettering, job, profileFile, jobFile);
    if (made != kExitDone) {
      if (!jobFile.empty()) std::remove(jobFile.c_str());  // the claimed name
      return made;
    }
    const int added = Add(port, name, jobFile);
    if (added != kExitDone) std::remove(jobFile.c_str());
    return added;
  }
  if (add->parsed()) return Add(port, name, data);
  bool ran = false;
  const int commandResult = queuetool::RunCommands(commands, &ran);
  if (ran) return commandResult;
  if (list->parsed()) return interrupted ? queuetool::ListInterrupted() : List();
  if (requeue->parsed()) return queuetool::Requeue(requeueNumber);
  if (count->parsed()) {
    int16_t n = 0;
    if (!Count(&n)) return kExitFailed;
    std::printf("%d\n", n);
    return kExitDone;
  }
  return kExitUsage;
}
