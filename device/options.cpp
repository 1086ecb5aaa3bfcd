// The option scanner, the option error box and one reader per option.
#include <cmath>
#include <cstring>

#include "device/device.h"
#include "numbers/numbers.h"
#include "platform/api/resources.h"
#include "platform/api/ui.h"
#include "records/operating_modes.h"
#include "records/records.h"
#include "records/text_field.h"

namespace {

// Message ids of the option errors.
constexpr unsigned kMsgAl = 207;
constexpr unsigned kMsgPp = 208;
constexpr unsigned kMsgAt = 209;
constexpr unsigned kMsgOp = 211;
constexpr unsigned kMsgTi = 213;
constexpr unsigned kMsgTe = 214;
constexpr unsigned kMsgEm = 215;
constexpr unsigned kMsgFf = 216;
constexpr unsigned kMsgIn = 217;
constexpr unsigned kMsgBh = 218;
constexpr unsigned kMsgBs = 219;
constexpr unsigned kMsgOc = 220;
constexpr unsigned kMsgSm = 221;
constexpr unsigned kMsgGb = 222;
constexpr unsigned kMsgAw = 223;
constexpr unsigned kMsgIc = 224;
constexpr unsigned kMsgPc = 225;
constexpr unsigned kMsgRg = 226;

constexpr int kDpmMaxPerJob = 11;

// The character set of a "%[...]" conversion: ranges "a-z" and single characters.
struct CharSet {
  bool member[256] = {};
};

// Parses the set after "%[" up to its "]". Returns the position after "]", or
// null when the format has no "]".
const char* ParseSet(const char* f, CharSet* set) {
  const char* first = f;
  while (*f && (*f != ']' || f == first)) {
    unsigned char lo = static_cast<unsigned char>(*f);
    if (f[1] == '-' && f[2] && f[2] != ']') {
      unsigned char hi = static_cast<unsigned char>(f[2]);
      for (unsigned c = lo; c <= hi; ++c) set->member[c] = true;
      f += 3;
    } else {
      set->member[lo] = true;
      ++f;
    }
  }
  return *f == ']' ? f + 1 : nullptr;
}

// Applies `format` to the option text [p, end). Returns the number of
// conversions made; each is stored as soon as it is made.
int ApplyFormat(const char* p, const char* end, const char* format,
                const ScanPlace* places, size_t placeCount) {
  int conversions = 0;
  size_t next = 0;
  const char* f = format;
  while (*f) {
    if (*f == '%') {
      ++f;
      while (*f == 'l') ++f;
      if (next >= placeCount) return conversions;
      const ScanPlace& place = places[next++];
      if (*f == 'd') {
        ++f;
        while (p < end && IsSpace(*p)) ++p;
        int32_t v = 0;
        size_t used = ReadInt32(p, end, &v);
        if (used == 0 || place.kind != ScanPlace::Kind::kInt) return conversions;
        *static_cast<int32_t*>(place.target) = v;
        p += used;
      } else if (*f == 'f') {
        ++f;
        while (p < end && IsSpace(*p)) ++p;
        double v = 0.0;
        size_t used = ReadDouble(p, end, &v);
        if (used == 0 || place.kind != ScanPlace::Kind::kDouble) return conversions;
        *static_cast<double*>(place.target) = v;
        p += used;
      } else if (*f == '[') {
        CharSet set;
        f = ParseSet(f + 1, &set);
        if (!f || place.kind != ScanPlace::Kind::kText) return conversions;
        const char* run = p;
        while (p < end && set.member[static_cast<unsigned char>(*p)]) ++p;
        size_t length = static_cast<size_t>(p - run);
        if (length == 0) return conversions;
        if (place.target) {
          // A value that does not fit its field is refused as a whole: a cut
          // command word would reach the cutter as another command.
          if (length >= place.size) return conversions;
          char* out = static_cast<char*>(place.target);
          std::memcpy(out, run, length);
          out[length] = '\0';
        }
      } else {
        return conversions;  // not a conversion this scanner knows
      }
      ++conversions;
    } else if (IsSpace(*f)) {
      while (IsSpace(*f)) ++f;
      while (p < end && IsSpace(*p)) ++p;
    } else {
      if (p >= end || *p != *f) return conversions;
      ++p;
      ++f;
    }
  }
  return conversions;
}


DeviceSettings& Settings() { return gRecords->job->settings; }

}  // namespace

int ScanOption(char* text, const char* tag, const char* format,
               std::initializer_list<ScanPlace> places, unsigned messageId) {
  if (!text || !tag || !*tag || !format || !*format) return kOptionAbsent;
  char* start = std::strstr(text, tag);
  if (!start) return kOptionAbsent;

  const char closing = format[std::strlen(format) - 1];
  char* close = std::strchr(start, closing);
  if (!close) {
    if (messageId != 0) ShowOptionError(tag, messageId);
    return kOptionMalformed;
  }

  int wanted = 0;
  for (const char* f = format; *f; ++f)
    if (*f == '%') ++wanted;
  if (wanted > kMaxScanPlaces || static_cast<size_t>(wanted) > places.size()) wanted = -1;

  // The scan cannot match past the closing character (no field takes it), so
  // it runs on the option alone. Text between the last field and the closing
  // character is not checked: "(AL:5x)" reads as 5.
  int made = ApplyFormat(start, close + 1, format, places.begin(), places.size());
  if (made != wanted) {
    if (messageId != 0) ShowOptionError(tag, messageId);
    return kOptionMalformed;
  }
  std::memmove(start, close + 1, std::strlen(close + 1) + 1);
  return kOptionRead;
}

void ShowOptionError(const char* tag, unsigned messageId) {
  AppRecord& app = *gRecords->app;
  LoadResourceString(app.resourceLibrary, messageId, app.messageText, kMessageTextSize);
  LoadResourceString(app.resourceLibrary, kOptionErrorCaption, app.messageCaption,
                     kMessageTextSize);
  size_t used = strnlen(app.messageCaption, kMessageTextSize - 1);
  CopyText(app.messageCaption + used, kMessageTextSize - used, tag ? tag : "");
  ShowMessageBox(app.ownerWindow, app.messageText, app.messageCaption,
                 kMbOk | kMbIconExclamation);
}

// ---- readers of the header text ----

void ReadOpOption(char* text) {
  int32_t mode = 0;
  if (ScanOption(text, "(OP:", "(OP:%d)", {&mode}, kMsgOp) != kOptionAbsent)
    Settings().opMode = mode;
}

void ReadAlOption(char* text) {
  double limit = 0.0;
  if (ScanOption(text, "(AL:", "(AL:%lf)", {&limit}, kMsgAl) != kOptionAbsent) {
    Settings().alLimit = limit;
    Settings().alGiven = 1;
  }
}

void ReadAtOption(char* text) {
  DeviceSettings& s = Settings();
  if (ScanOption(text, "(AT:", "(AT:%[A-z0-9;],%d)", {s.atName, &s.atValue}, kMsgAt) !=
      kOptionAbsent)
    s.atGiven = 1;
}

// ---- readers of the description text ----

void ReadTiOption(char* text) {
  DeviceSettings& s = Settings();
  if (ScanOption(text, "{TI:", "{TI:%[A-z0-9;]}", {s.tiText}, kMsgTi) != kOptionAbsent)
    s.tiGiven = 1;
}

void ReadTeOption(char* text) {
  DeviceSettings& s = Settings();
  if (ScanOption(text, "{TE:", "{TE:%[A-z0-9;]}", {s.teText}, kMsgTe) != kOptionAbsent)
    s.teGiven = 1;
}

void ReadPpOption(char* text) {
  double factor = 0.0;
  if (ScanOption(text, "(PP:", "(PP:%lf)", {&factor}, kMsgPp) != kOptionAbsent)
    Settings().ppFactor = factor;
}

void ReadEmOption(char* text) {
  DeviceSettings& s = Settings();
  int32_t mode = 0;
  if (ScanOption(text, "(EM:", "(EM:%d)", {&mode}, kMsgEm) != kOptionAbsent)
    s.emMode = mode;
  else
    s.emMode = KeepsPosition(s.opMode) ? kEmDropLiftInPlace : kEmSendAll;
}

void ReadFfOption(char* text) {
  DeviceSettings& s = Settings();
  if (ScanOption(text, "(FF:", "(FF:%[A-z0-9;])", {s.ffText}, kMsgFf) != kOptionAbsent)
    s.ffGiven = 1;
}

void ReadInOption(char* text) {
  int32_t value = 0;
  if (ScanOption(text, "(IN:", "(IN:%d)", {&value}, kMsgIn) != kOptionAbsent) {
    Settings().inValue = value;
    Settings().inGiven = 1;
  }
}

void ReadBhPairOption(char* text) {
  DeviceSettings& s = Settings();
  int32_t mode = 0;
  double value = 0.0;
  // No message: a one-name BH option fails this form every time.
  if (ScanOption(text, "(BH:", "(BH:%[A-z0-9;]|%[A-z0-9;],%d,%lf)",
                 {s.bhName1, s.bhName2, &mode, &value}, 0) != kOptionAbsent) {
    s.bhMode = mode;
    s.bhValue = value;
    CopyText(s.bhName, sizeof s.bhName, FieldText(s.bhName1, sizeof s.bhName1));
  }
}

void ReadBhOption(char* text) {
  DeviceSettings& s = Settings();
  int32_t mode = 0;
  double value = 0.0;
  if (ScanOption(text, "(BH:", "(BH:%[A-z0-9;],%d,%lf)", {s.bhName, &mode, &value}, kMsgBh) !=
      kOptionAbsent) {
    s.bhMode = mode;
    s.bhValue = value == 0.0 ? 20.0 : value;
  } else if (s.bhMode != kBhEndCentreRelative) {
    s.bhMode = kBhChordsNoArcs;
    s.bhValue = 2.0;
  }
}

void ReadCfOption(char* text) {
  DeviceSettings& s = Settings();
  // Every job says which fitter it wants: without the option, the walk and
  // the full arc form, whatever the previous job chose.
  s.cfFitter = 0;
  s.cfArcForm = 0;
  int32_t fitter = 0, form = 0;
  if (ScanOption(text, "(CF:", "(CF:%d,%d)", {&fitter, &form}, 0) == kOptionRead) {
    s.cfFitter = fitter;
    s.cfArcForm = form;
  } else if (ScanOption(text, "(CF:", "(CF:%d)", {&fitter}, 0) == kOptionRead) {
    s.cfFitter = fitter;
  }
}

void ReadBsOption(char* text) {
  int32_t value = 0;
  if (ScanOption(text, "(BS:", "(BS:%d)", {&value}, kMsgBs) != kOptionAbsent) {
    Settings().bsValue = value;
    Settings().bsGiven = 1;
  }
}

void ReadOcOption(char* text) {
  int32_t value = 0;
  if (ScanOption(text, "(OC:", "(OC:%d)", {&value}, kMsgOc) != kOptionAbsent) {
    DeviceSettings& s = Settings();
    s.ocValue = value;
    s.ocGiven = 1;
    s.bsGiven = 0;
  }
}

void ReadSmOption(char* text) {
  double value = 0.0;
  int32_t count = 0;
  int32_t longValue = 0;
  if (ScanOption(text, "(SM:", "(SM:%lf,%d,%ld)", {&value, &count, &longValue}, kMsgSm) !=
      kOptionAbsent) {
    SmRecord& sm = *gRecords->sm;
    sm.smValue = value;
    sm.smCount = count;
    sm.smLong = longValue;
    sm.smGiven = 1;
  }
}

void ReadGbOption(char* text) {
  constexpr int32_t kMinBlock = 50;
  constexpr int32_t kMaxBlock = 850;
  int32_t size = 0;
  int32_t time = 0;
  if (ScanOption(text, "(GB:", "(GB:%d,%d)", {&size, &time}, kMsgGb) == kOptionAbsent) return;
  HandshakeRecord& hs = *gRecords->handshake;
  PortRecord& port = *gRecords->port;
  hs.blockSize = size;
  hs.replyTimeout = time;
  port.bufferSize = size;  // the serial buffer takes the size as given
  port.retryWait = time;
  if (hs.blockSize < kMinBlock) hs.blockSize = kMinBlock;
  if (hs.blockSize > kMaxBlock) hs.blockSize = kMaxBlock;
}

void ReadAwOption(char* text) {
  // "(AW" and a run of colons: anything that begins with "(AW:" is given.
  if (ScanOption(text, "(AW:", "(AW%[:])", {ScanPlace::Discard()}, kMsgAw) != kOptionAbsent)
    Settings().awGiven = 1;
}

void ReadIcOption(char* text) {
  DeviceSettings& s = Settings();
  int32_t value = 0;
  if (ScanOption(text, "(IC:", "(IC:%[A-z0-9;],%[A-z0-9;],%d)", {s.icName1, s.icName2, &value},
                 kMsgIc) != kOptionAbsent) {
    s.icValue = value;
    s.icGiven = 1;
  }
}

void ReadPcOption(char* text) {
  // Degrees to radians with pi taken as 3.14159, as the cutters were tuned with.
  constexpr double kDegree = 0.017453277777777776;
  int32_t mode = 0;
  double d1 = 0.0, d2 = 0.0, angle = 0.0;
  if (ScanOption(text, "(PC:", "(PC:%d,%lf,%lf,%lf)", {&mode, &d1, &d2, &angle}, kMsgPc) ==
      kOptionAbsent)
    return;
  PcRecord& pc = *gRecords->pc;
  pc.pcMode = mode;
  pc.pcDistance1 = d1 * 100.0;
  pc.pcDistance2 = (d2 == 0.0 ? 1.0 : d2) * 100.0;
  pc.pcAngle = (angle == 0.0 ? 50.0 : angle) * kDegree;
  pc.pcGiven = 1;
}

void ReadRgOption(char* text) {
  constexpr double kTurn = 6.28318;  // the family's own value of 2 pi
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0, e = 0.0, f = 0.0;
  if (ScanOption(text, "(RG:", "(RG:%lf,%lf,%lf,%lf,%lf,%lf)", {&a, &b, &c, &d, &e, &f},
                 kMsgRg) == kOptionAbsent)
    return;
  gRecords->job->deviceFamily = kFamilyRotary;
  RgRecord& rg = *gRecords->rg;
  rg.rgA = std::fabs(a);
  rg.rgB = std::fabs(b);
  rg.rgC = std::fabs(c);
  rg.rgD = std::fabs(d);
  rg.rgE = std::fabs(e);
  rg.rgF = std::fabs(f);
  rg.rgUp = TruncToInt32((rg.rgA / kTurn) * 1000.0 - 500.0 + rg.rgF * 10.0);
  rg.rgDown = TruncToInt32((rg.rgA / kTurn) * 1000.0 + (rg.rgE + rg.rgF) * 10.0);
  rg.rgOffset = TruncToInt32((rg.rgD - 0.5 * rg.rgC * rg.rgB) * 10.0);
}

// ---- order of reading ----

void ReadHeaderOptions(HeaderBlock& header) {
  // The header comes from a file: make sure its text ends within its field.
  header.description()[hdr::description.size - 1] = '\0';
  char* text = header.description();
  ReadOpOption(text);
  int read = 0;
  for (int i = 0; i < kDpmMaxPerJob; ++i) {
    if (ParseDpmOption(text) != 1) break;
    ++read;
  }
  gRecords->dpm->dpmCount = read;
  ReadAlOption(text);
  ReadAtOption(text);
}

void ReadDeviceOptions(char* text) {
  if (!text) return;
  ReadTiOption(text);
  ReadTeOption(text);
  ReadPpOption(text);
  ReadEmOption(text);
  ReadFfOption(text);
  ReadInOption(text);
  ReadBhPairOption(text);
  ReadBhOption(text);
  ReadCfOption(text);
  ReadBsOption(text);
  ReadOcOption(text);
  ReadSmOption(text);
  ReadGbOption(text);
  ReadAwOption(text);
  ReadIcOption(text);
  ReadPcOption(text);
  ReadRgOption(text);
}

int ReadHandshakeSelector(const char* text) {
  JobRecord& job = *gRecords->job;
  if (job.deviceFamily != kFamilyTangential || !text || text[0] != '@') return job.deviceFamily;
  if (job.header) job.header->set(hdr::family6, int16_t{0});
  HandshakeRecord& hs = *gRecords->handshake;
  // Characters past the end of the text read as its terminator.
  const char second = text[1];
  const char third = second ? text[2] : '\0';
  const char fourth = third ? text[3] : '\0';
  hs.statusMode = third == 'S' ? 1 : 0;
  if (second == 'S') {
    job.deviceFamily = kFamilyBlockHandshake;
    hs.blockReplyFlag = fourth == '1' ? 0 : 1;
  } else if (second == 'H') {
    job.deviceFamily = kFamilyFrameHandshake;
    if (fourth != ' ' && fourth != '\0')
      hs.longTimeout = (IsDigit(fourth) ? fourth - '0' : 0) * 3000;
  }
  return job.deviceFamily;
}

int ReadDeviceOptionsAskingRotary(char* text) {
  JobRecord& job = *gRecords->job;
  // The RG reader stores family 9; start from 0 to see whether it did.
  job.deviceFamily = kFamilyText;
  ReadDeviceOptions(text);
  return job.deviceFamily == kFamilyRotary ? 1 : 0;
}

int DecideDeviceFamily(int rgRequested) {
  JobRecord& job = *gRecords->job;
  const HeaderBlock& h = *job.header;
  DeviceFamily family = kFamilyText;
  if (h.family5())
    family = kFamilyBinaryFrame;
  else if (h.family3())
    family = kFamilyTextCut;
  else if (h.family2())
    family = kFamilyScrambledFrame;
  else if (h.family6())
    family = kFamilyTangential;
  else if (h.family4())
    family = kFamilyTextPageFeed;
  else if (h.family1())
    family = kFamilyTextPenOnce;
  // RG is the only way a description asks for family 9; a family flag of the
  // header still wins over it.
  else if (rgRequested)
    family = kFamilyRotary;
  job.deviceFamily = family;
  if (family == kFamilyTangential) ReadHandshakeSelector(job.deviceText);
  return job.deviceFamily;
}
