// The dialect of the job the engine ran last, read from the global records.
#include <cstring>
#include <string>

#include "dialects/decode.h"
#include "output/output.h"
#include "records/records.h"

namespace dialects {
namespace {

// Copies at most size characters and stops at the first NUL, so a fixed-width field that fills its
// whole width without a terminator still yields a bounded string. A null text gives an empty
// string.
std::string Field(const char* text, size_t size) {
  return text ? std::string(text, strnlen(text, size)) : std::string();
}
// The header field supplies both the text pointer and its width, so each header text is cut at its
// own field size.
std::string Field(const HeaderBlock& h, hdr::Text field) {
  return Field(h.text(field), field.size);
}
// The array's own length N is the bound, so a char array filled to its end gives all N characters.
template <size_t N>
std::string Field(const char (&text)[N]) {
  return Field(text, N);
}

}  // namespace

StreamDialect StreamDialectOfJob() {
  StreamDialect d;
  // With no job record the defaults come back as they are: family 0 (the text decoder in
  // DecodeStream), scale 0 (unknown), the identity byte table and rgA 360.
  if (!gRecords || !gRecords->job) return d;
  const JobRecord& job = *gRecords->job;
  const DeviceSettings& s = job.settings;
  d.family = DeviceFamilyFromNumber(job.deviceFamily);
  // deviceScale turns data units (1/100 mm) into device units, so one millimetre is 100 data
  // units. For example, a scale of 0.4 gives 40 units per millimetre.
  d.unitsPerMm = job.deviceScale * 100;
  if (gRecords->rg) {
    const RgRecord& rg = *gRecords->rg;
    d.rgA = rg.rgA;
    d.rgOffset = rg.rgOffset;
    d.rgUp = rg.rgUp;
    d.rgDown = rg.rgDown;
  }
  // Only the scrambled-frame family takes the global table; its 256 bytes are copied whole. Every
  // other family keeps the identity table.
  if (d.family == kFamilyScrambledFrame) {
    const uint8_t* table = ScrambleTable();
    std::memcpy(d.scramble.data(), table, d.scramble.size());
  }
  // Without a header the texts stay empty, but the family, scale, roll values and byte table set
  // above are still returned.
  if (!job.header) return d;
  const HeaderBlock& h = *job.header;
  d.penUp = Field(h, hdr::penUp);
  d.penDown = Field(h, hdr::penDown);
  d.beforeX = Field(h, hdr::beforeX);
  d.separator = Field(h, hdr::separator);
  d.terminator = Field(h, hdr::terminator);
  d.relative = h.relative() != 0;
  if (s.threeD) {
    d.threeD = true;
    d.upTail3D = Field(s.penUpTail3D);
    d.downTail3D = Field(s.penDownTail3D);
  }
  if (s.atGiven) d.absoluteMove = Field(s.atName);
  if (s.icGiven) {
    d.curvePenDown = Field(s.icName1);
    d.curvePenDown2 = Field(s.icName2);
    // Each curve word that is not empty is also recorded as a text of its own, followed by the
    // terminator. The loop runs over copies of the two strings.
    for (const std::string& name : {d.curvePenDown, d.curvePenDown2})
      if (!name.empty()) d.knownTexts.push_back(name + d.terminator);
  }
  // Any other mode leaves arcMode at 0 (no arcs). The arc words below are read whatever the mode.
  switch (s.bhMode) {
    case 1: case 3: case 4: case 6: case 7: case 8: case 9:
      d.arcMode = s.bhMode;
      break;
    default:
      break;
  }
  d.arcWord = Field(s.bhName);
  d.arcWordCcw = Field(s.bhName1);
  d.arcWordCw = Field(s.bhName2);
  if (job.deviceText && job.deviceText[0]) d.plotStart.push_back(job.deviceText);
  auto known = [&](std::string text) {
    if (!text.empty()) d.knownTexts.push_back(std::move(text));
  };
  if (h.sendInit1()) known(Field(h, hdr::init1a) + Field(h, hdr::init1b) + d.terminator);
  if (h.sendInit2()) known(Field(h, hdr::init2a) + Field(h, hdr::init2b) + d.terminator);
  if (s.ffGiven) known(Field(s.ffText) + d.terminator);
  // The end-of-job text is recorded without the terminator, unlike the init and ff texts above.
  known(Field(h, hdr::endOfJob));
  // The feed template is upper-cased, and the prefix is everything before its first '%'. With no
  // '%', find returns npos and the whole template becomes the prefix.
  if (d.family == kFamilyTextCut && h.feedWithTemplate()) {
    std::string feed = Field(h, hdr::feedTemplate);
    for (char& c : feed)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    d.feedPrefix = feed.substr(0, feed.find('%'));
    d.feedSuffix = Field(h, hdr::feedSuffix);
  }
  return d;
}

}  // namespace dialects
