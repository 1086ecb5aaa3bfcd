// The delimited-option reader and the "DPM:" options of the header text.
#include <cstring>

#include "device/device.h"
#include "numbers/numbers.h"
#include "records/records.h"
#include "records/text_field.h"

namespace {


// Sets dpmReady so that ParseDpmOption runs this only once, and marks every entry free with
// dpmNumber -1.
void InitDpmTable(DpmTable& table) {
  table.dpmReady = 1;
  table.dpmCurrent = 0;
  for (DpmEntry& e : table.entries) {
    e.dpmNumber = -1;
    e.dpmText[0] = '\0';
  }
}

}  // namespace

void FieldParserSetSeparator(FieldParser& parser, char c) { parser.separator = c; }
void FieldParserSetOpen(FieldParser& parser, char c) { parser.openChar = c; }
void FieldParserSetClose(FieldParser& parser, char c) { parser.closeChar = c; }

// The count is clamped to the fields array: 12 becomes 10 and -3 becomes 0.
void FieldParserSetCount(FieldParser& parser, int count) {
  if (count < 0) count = 0;
  if (count > kFieldParserFields) count = kFieldParserFields;
  parser.fieldCount = static_cast<signed char>(count);
}

// The tag is cut to 19 characters so that it and its NUL fit in kFieldSize.
void FieldParserSetTag(FieldParser& parser, const char* tag) {
  size_t n = tag ? strnlen(tag, kFieldSize - 1) : 0;
  if (n) std::memcpy(parser.tag, tag, n);
  parser.tag[n] = '\0';
}

const char* FieldParserField(const FieldParser& parser, int i) {
  if (i < 0 || i >= kFieldParserFields) return nullptr;
  return parser.fields[i];
}

int FieldParserRead(FieldParser& parser, char* text) {
  if (!text || !parser.tag[0]) return kFieldsAbsent;
  const size_t tagLength = std::strlen(parser.tag);
  char* tag = text;
  // Only a match with the open character just before it counts, so "DPM:" alone or at the very
  // start of the text is skipped and the search goes on one character later.
  while ((tag = std::strstr(tag, parser.tag)) != nullptr) {
    if (tag > text && tag[-1] == parser.openChar) break;
    ++tag;
  }
  if (!tag) return kFieldsAbsent;

  char* open = tag - 1;
  char* close = std::strchr(tag + tagLength, parser.closeChar);
  if (!close) {
    *open = '\0';  // an unclosed option takes the rest of the text with it
    return kFieldsNotClosed;
  }

  // Fields are taken from the option alone, up to its closing character.
  const char* p = tag + tagLength;
  for (int i = 0; i < parser.fieldCount; ++i) {
    const bool last = i == parser.fieldCount - 1;
    const char* q = p;
    while (q < close && (last || *q != parser.separator)) ++q;
    CopyText(parser.fields[i], kFieldSize, std::string_view(p, static_cast<size_t>(q - p)));
    // Once the close character is reached, every later field is copied from an empty span.
    p = q < close ? q + 1 : close;
  }
  // Cuts the whole option out, from the open character through the close character, moving the NUL
  // along.
  std::memmove(open, close + 1, std::strlen(close + 1) + 1);
  return kFieldsRead;
}

int ParseDpmOption(char* headerText) {
  FieldParser parser{};
  FieldParserSetSeparator(parser, ',');
  FieldParserSetOpen(parser, '(');
  FieldParserSetClose(parser, ')');
  FieldParserSetCount(parser, 2);
  FieldParserSetTag(parser, "DPM:");
  if (FieldParserRead(parser, headerText) != kFieldsRead) return 0;

  const char* numberText = FieldParserField(parser, 0);
  const char* end = numberText + std::strlen(numberText);
  while (numberText < end && IsSpace(*numberText)) ++numberText;
  int32_t number = 0;
  ReadInt32(numberText, end, &number);

  DpmTable& table = *gRecords->dpm;
  if (!table.dpmReady) InitDpmTable(table);
  // The first entry still at -1 takes the option, and an entry with the same number is not looked
  // for.
  for (DpmEntry& e : table.entries) {
    if (e.dpmNumber != -1) continue;
    e.dpmNumber = number;
    std::strcpy(e.dpmText, FieldParserField(parser, 1));
    return 1;
  }
  return 0;
}
