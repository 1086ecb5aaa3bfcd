// The job's description text: built from the header text, or from an include
// file and the rest of the header text.
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "device/device.h"
#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/ui.h"
#include "records/records.h"

namespace {

constexpr char kIncludeTag[] = "(FI:";
constexpr size_t kIncludeTagLength = sizeof kIncludeTag - 1;
constexpr size_t kMaxIncludeName = 127;

size_t HeaderTextLength(const HeaderBlock& header) {
  return strnlen(header.description(), hdr::description.size - 1);
}

// Room for the pen-down command and the terminator, which the vector output
// adds to the text when atValue is 1.
size_t AtRoom(const HeaderBlock& header) {
  if (gRecords->job->settings.atValue != 1) return 0;
  return strnlen(header.penDown(), hdr::penDown.size) +
         strnlen(header.terminator(), hdr::terminator.size);
}

// Makes a zero-filled buffer of `size` bytes the job's description text.
char* NewDeviceText(size_t size) {
  FreeDeviceText();
  if (size > INT32_MAX) return nullptr;
  char* text = new (std::nothrow) char[size]();
  if (!text) return nullptr;
  JobRecord& job = *gRecords->job;
  job.deviceText = text;
  job.deviceTextSize = static_cast<int32_t>(size);
  return text;
}

int CopyHeaderText(const HeaderBlock& header) {
  size_t length = HeaderTextLength(header);
  char* text = NewDeviceText(length + 10 + AtRoom(header));
  if (!text) return 0;
  std::memcpy(text, header.description(), length);
  return 1;
}

// Closes the file when it goes out of scope.
struct OpenFile {
  FileHandle handle;
  explicit OpenFile(FileHandle h) : handle(h) {}
  ~OpenFile() {
    if (handle != kInvalidFile) FileClose(handle);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

}  // namespace

void FreeDeviceText() {
  if (!gRecords || !gRecords->job) return;
  JobRecord& job = *gRecords->job;
  delete[] job.deviceText;
  job.deviceText = nullptr;
  job.deviceTextSize = 0;
}

int LoadDeviceText() {
  JobRecord& job = *gRecords->job;
  if (!job.header) return 0;
  const HeaderBlock& header = *job.header;
  // A continuation job works on with the device set up by the job before it.
  if (job.continuationJob) return CopyHeaderText(header);

  std::string text(header.description(), HeaderTextLength(header));
  size_t at = text.find(kIncludeTag);
  if (at == std::string::npos) return CopyHeaderText(header);

  FreeDeviceText();
  size_t nameStart = at + kIncludeTagLength;
  size_t nameEnd = text.find(')', nameStart);
  if (nameEnd == std::string::npos) nameEnd = text.size();
  // A longer name is refused rather than cut: a cut name would open another file.
  if (nameEnd - nameStart > kMaxIncludeName) return 0;
  std::string name = text.substr(nameStart, nameEnd - nameStart);
  return ReadIncludeFile(name.c_str(), static_cast<int>(name.size() + kIncludeTagLength + 1));
}

int ReadIncludeFile(const char* fileName, int optionLength) {
  JobRecord& job = *gRecords->job;
  if (!job.header || !fileName || optionLength < 0) return 0;
  const HeaderBlock& header = *job.header;

  // The rest is the header text without the include option. The option is
  // written at the start of the header; should other text stand before it,
  // that text is kept too rather than the option being cut at a wrong place.
  std::string rest(header.description(), HeaderTextLength(header));
  size_t at = rest.find(kIncludeTag);
  if (at != std::string::npos) rest.erase(at, static_cast<size_t>(optionLength));

  std::string path = SearchFile(fileName);
  if (path.empty()) {
    // Without its options the job cannot be cut; once it ended without a word.
    const std::string text = std::string("The device description of this job reads its options from ") +
                             fileName + ", which is not beside the program, in the current directory, in " +
                             WindowsDirectory() + " or on PATH. Nothing was sent.";
    ShowMessageBox(gRecords->app->ownerWindow, text.c_str(), "Cutter", kMbOk | kMbIconExclamation);
    return 0;
  }
  OpenFile file(FileOpen(path, kFileRead));
  if (file.handle == kInvalidFile) return 0;
  int64_t size = FileSeek(file.handle, 0, kSeekEnd);
  // An empty include file is still a readable one: the text after the option
  // is then the whole description.
  if (size < 0 || FileSeek(file.handle, 0, kSeekSet) != 0) return 0;
  uint64_t total = static_cast<uint64_t>(size) + rest.size() + 1 + AtRoom(header);
  if (total > INT32_MAX) return 0;

  char* text = NewDeviceText(static_cast<size_t>(total));
  if (!text) return 0;
  int64_t got = 0;
  while (got < size) {
    int n = FileRead(file.handle, text + got, static_cast<int>(size - got));
    if (n < 0) {
      FreeDeviceText();
      return 0;
    }
    if (n == 0) break;  // the file shrank; the zero fill ends the text
    got += n;
  }
  // Text of the file ends at its first NUL, as the rest is appended there.
  size_t length = strnlen(text, static_cast<size_t>(got));
  std::memcpy(text + length, rest.data(), rest.size());
  text[length + rest.size()] = '\0';
  return 1;
}
