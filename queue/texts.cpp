// Text helpers of the job list module: DOS error texts, pattern replacement,
// and the process counter entry of "cutter.ini".
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/api/profile.h"
#include "queue/queue.h"

namespace {

struct DosText {
  int code;
  const char* text;
};

// The texts as the messages show them; some end in blanks, which belong to them.
constexpr DosText kDosTexts[] = {
    {0x01, "0x01: Invalid function"},
    {0x02, "0x02: File not found"},
    {0x03, "0x03: Path not found"},
    {0x04, "0x04: Too many open files "},
    {0x05, "0x05: Access denied "},
    {0x06, "0x06: Invalid handle "},
    {0x07, "0x07: Arena trashed "},
    {0x08, "0x08: Not enough memory "},
    {0x09, "0x09: Invalid block "},
    {0x0a, "0x0a: Bad environment "},
    {0x0b, "0x0b: Bad format "},
    {0x0c, "0x0c: Invalid access "},
    {0x0d, "0x0d: Invalid data "},
    {0x0f, "0x0f: Invalid drive "},
    {0x10, "0x10: Current directory "},
    {0x11, "0x11: Not same device "},
    {0x12, "0x12: No more files "},
    {0x13, "0x13: Write protect error "},
    {0x14, "0x14: Bad unit "},
    {0x15, "0x15: Not ready "},
    {0x16, "0x16: Bad command "},
    {0x17, "0x17: CRC error "},
    {0x18, "0x18: Bad length "},
    {0x19, "0x19: Seek error "},
    {0x1a, "0x1a: Not MS-DOS disk      "},
    {0x1b, "0x1b: Sector not found "},
    {0x1c, "0x1c: Out of paper "},
    {0x1d, "0x1d: Write fault "},
    {0x1e, "0x1e: Read fault "},
    {0x1f, "0x1f: General failure "},
    {0x20, "0x20: Sharing violation "},
    {0x21, "0x21: Lock violation "},
    {0x22, "0x22: Wrong disk "},
    {0x23, "0x23: File control block unavailable "},
    {0x24, "0x24: Sharing buffer exceeded "},
    {0x32, "0x32: Not supported "},
    {0x33, "0x33: Remote not listed "},
    {0x34, "0x34: Duplicate name "},
    {0x35, "0x35: Bad netpath "},
    {0x36, "0x36: Network busy "},
    {0x37, "0x37: Device does not exist "},
    {0x38, "0x38: Too many commands "},
    {0x39, "0x39: Adaptor hardware error "},
    {0x3a, "0x3a: Bad network response "},
    {0x3b, "0x3b: Unexpected network error "},
    {0x3c, "0x3c: Bad remote adaptor "},
    {0x3d, "0x3d: Print queue full "},
    {0x3e, "0x3e: No spool space "},
    {0x3f, "0x3F: Print canceled "},
    {0x40, "0x40: Netname deleted "},
    {0x41, "0x41: Network access denied "},
    {0x42, "0x42: Bad device type "},
    {0x43, "0x43: Bad network name "},
    {0x44, "0x44: Too many names   "},
    {0x45, "0x45: Too many sessions "},
    {0x46, "0x46: Sharing paused "},
    {0x47, "0x47: Request not accepted "},
    {0x48, "0x48: Redirection paused "},
    {0x50, "0x50: File exists "},
    {0x51, "0x51: Duplicate file control block "},
    {0x52, "0x52: Cannot make "},
    {0x53, "0x53: Interrupt 24 failure "},
    {0x54, "0x54: Out of structures "},
    {0x55, "0x55: Already assigned "},
    {0x56, "0x56: Invalid password "},
    {0x57, "0x57: Invalid parameter "},
    {0x58, "0x58: Net write fault "},
};

// The shared result buffer of ReplaceAll.
constexpr size_t kReplaceResultSize = 256;
char replaceResult[kReplaceResultSize];

}  // namespace

void DosErrorText(int code, char* text) {
  for (const auto& t : kDosTexts) {
    if (t.code == code) {
      std::snprintf(text, 64, "%s", t.text);
      return;
    }
  }
  std::snprintf(text, 64, "Unknown DOS-Error %d", code);
}

// Every occurrence of the pattern, found from left to right in the text, is
// replaced. A result longer than 255 characters is cut after its 255th: the
// buffer always ends in a NUL and nothing is written past it. An empty pattern
// occurs nowhere, and the text comes back as it is. The result is built aside
// first, so the text (or the pattern, or the replacement) may be the result of
// the previous call.
const char* ReplaceAll(const char* text, const char* pattern, const char* replacement) {
  constexpr size_t room = kReplaceResultSize - 1;
  char result[kReplaceResultSize];
  size_t used = 0;
  auto put = [&](const char* s, size_t n) {
    n = std::min(n, room - used);
    std::memcpy(result + used, s, n);
    used += n;
  };
  const size_t patternLength = std::strlen(pattern);
  const size_t replacementLength = std::strlen(replacement);
  const char* rest = text;
  if (patternLength > 0) {
    while (const char* hit = std::strstr(rest, pattern)) {
      put(rest, static_cast<size_t>(hit - rest));
      put(replacement, replacementLength);
      rest = hit + patternLength;
    }
  }
  put(rest, std::strlen(rest));
  std::memcpy(replaceResult, result, used);
  replaceResult[used] = '\0';
  return replaceResult;
}

void UnregisterProcess(const char* key) {
  // "cutter.ini" by its bare name: the one in the Windows directory.
  const int last = ProfileGetInt("cutter.ini", "CUTTING", "LASTPROCESSNUMBER", 0);
  ProfileWriteString("cutter.ini", "CUTTING", key, nullptr);
  if (last == 0) ProfileWriteString("cutter.ini", "CUTTING", "LASTPROCESSNUMBER", "0");
}
