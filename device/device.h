// The device description: the option language that tells us how to drive the
// cutter, its scanner and readers, the description text of the job, and the
// expression evaluator of the feed template.
//
// Options are a tag ("(PP:", "{TI:"), fields and a closing character. Each one
// is cut out of its text when it has been read; what is left of the
// description text is the device's initialisation text. The values land in
// gRecords->job->settings and the small records PcRecord, SmRecord, RgRecord,
// DpmTable, and (option GB) HandshakeRecord and PortRecord.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct HeaderBlock;

// ---- Option scanner ----

// Results of ScanOption.
inline constexpr int kOptionRead = 1;        // read and removed from the text
inline constexpr int kOptionAbsent = 0;      // the tag does not occur; text unchanged
inline constexpr int kOptionMalformed = -1;  // there but malformed (or not closed); left in the text

// Resource string that, followed by the tag, is the caption of every option error.
inline constexpr unsigned kOptionErrorCaption = 204;

inline constexpr int kMaxScanPlaces = 10;

// One destination of a conversion of ScanOption: "%d"/"%ld" fill an int32,
// "%lf" a double, "%[...]" a text field of a fixed size (NUL included).
struct ScanPlace {
  enum class Kind { kInt, kDouble, kText };
  Kind kind;
  void* target;  // null: the text field is matched but not kept
  size_t size;   // bytes of a text destination

  ScanPlace(int32_t* p) : kind(Kind::kInt), target(p), size(0) {}
  ScanPlace(double* p) : kind(Kind::kDouble), target(p), size(0) {}
  template <size_t N>
  ScanPlace(char (&text)[N]) : kind(Kind::kText), target(text), size(N) {}
  static ScanPlace Discard() { return ScanPlace(Kind::kText, nullptr, 0); }

 private:
  ScanPlace(Kind k, void* t, size_t s) : kind(k), target(t), size(s) {}
};

// Reads the first option `tag` of `text` with `format` (which begins with the
// tag, or with its first characters, and ends with the closing character).
// Each conversion stores into the next place as soon as it is made, so a
// malformed option leaves the values converted before the mismatch. A text
// field longer than its destination makes the option malformed and leaves
// the destination as it was. Numbers are read without regard to the locale.
// Returns kOptionRead (the option is cut out of the text), kOptionAbsent, or
// kOptionMalformed after ShowOptionError(tag, messageId) unless messageId is 0.
int ScanOption(char* text, const char* tag, const char* format,
               std::initializer_list<ScanPlace> places, unsigned messageId);

// The option error box: resource string `messageId` as text, string 204
// followed by the tag as caption, exclamation icon and OK, owned by ownerWindow.
void ShowOptionError(const char* tag, unsigned messageId);

// ---- Option readers ----
// Each reads its option from the given text (the header text for OP, AL, AT;
// the description text for the others) and stores what it read. A malformed
// option counts as given: what was converted is stored, 0 for the rest.

void ReadOpOption(char* text);      // "(OP:%d)"    opMode
void ReadAlOption(char* text);      // "(AL:%lf)"   alLimit, alGiven
void ReadAtOption(char* text);      // "(AT:name,n)" atName, atValue, atGiven
void ReadTiOption(char* text);      // "{TI:text}"  tiText, tiGiven
void ReadTeOption(char* text);      // "{TE:text}"  teText, teGiven
void ReadPpOption(char* text);      // "(PP:%lf)"   ppFactor
void ReadEmOption(char* text);      // "(EM:%d)"    emMode; absent: 1 for opMode 2 or 3, else 0
void ReadFfOption(char* text);      // "(FF:text)"  ffText, ffGiven
void ReadInOption(char* text);      // "(IN:%d)"    inValue, inGiven
void ReadBhPairOption(char* text);  // "(BH:n1|n2,mode,value)" bhName1, bhName2, bhMode, bhValue, bhName; silent
void ReadBhOption(char* text);      // "(BH:name,mode,value)"; absent: mode 5, value 2.0 unless mode is 9
void ReadCfOption(char* text);      // "(CF:fitter,form)" or "(CF:fitter)" cfFitter, cfArcForm; absent: 0, 0; silent
void ReadBsOption(char* text);      // "(BS:%d)"    bsValue, bsGiven
void ReadOcOption(char* text);      // "(OC:%d)"    ocValue, ocGiven; clears bsGiven
void ReadSmOption(char* text);      // "(SM:%lf,%d,%ld)" SmRecord
void ReadGbOption(char* text);      // "(GB:size,time)" block and buffer sizes, reply and retry times
void ReadAwOption(char* text);      // "(AW:...)"   awGiven
void ReadIcOption(char* text);      // "(IC:n1,n2,%d)" icName1, icName2, icValue, icGiven
void ReadPcOption(char* text);      // "(PC:%d,%lf,%lf,%lf)" PcRecord
void ReadRgOption(char* text);      // "(RG:a,b,c,d,e,f)" RgRecord; deviceFamily 9

// The options of the header text, in their order: OP, up to 11 DPM options
// (their count goes to dpmCount), AL, AT. The header text is first made sure
// to end within its field.
void ReadHeaderOptions(HeaderBlock& header);

// The options of the description text, in their order: TI, TE, PP, EM, FF, IN,
// both forms of BH, CF, BS, OC, SM, GB, AW, IC, PC, RG. Nothing for a null text.
void ReadDeviceOptions(char* text);

// The handshake selector at the start of the remaining description text. Only
// when deviceFamily is 6 and the text begins with "@": clears the header's
// family 6 flag; "@S" selects family 7 (third character 'S' sets statusMode,
// fourth '1' clears blockReplyFlag), "@H" family 8 (fourth character a digit k:
// longTimeout k x 3000 ms); any other second character keeps family 6. The
// third character sets statusMode in every case. The text is not changed.
// Returns the family in effect.
int ReadHandshakeSelector(const char* text);

// ReadDeviceOptions on a job whose family starts as the plain text family.
// Returns 1 when option RG asked for the rotary family, else 0.
int ReadDeviceOptionsAskingRotary(char* text);

// The device family from the header's family flags (first set flag wins),
// then the "@" handshake prefix of the description text for family 6. When no
// flag selects a family and option RG asked for family 9 (rgRequested), the
// job is family 9. Stores and returns it.
int DecideDeviceFamily(int rgRequested);

// ---- Description text ----

// Builds the job's description text (gRecords->job->deviceText) from the
// header text, or from the include file that "(FI:name)" names followed by
// the rest of the header text. A continuation job ignores the include. The
// buffer has room for the pen-down command and the terminator when atValue
// is 1. Returns 1, or 0 when the include file is missing or unreadable (or
// the name is over 127 characters); nothing is shown then. An empty include
// file leaves the rest of the header text as the description.
int LoadDeviceText();

// Reads include file `fileName` (searched in the program's directory, the
// current directory, the Windows directory, then PATH) into a new description
// text and appends the header text without its include option, which is the
// first "(FI:" and `optionLength` characters long. Returns 1 or 0.
int ReadIncludeFile(const char* fileName, int optionLength);

// Releases the job's description text, if any.
void FreeDeviceText();

// ---- "DPM:" options ----

inline constexpr int kFieldParserFields = 10;
inline constexpr int kFieldSize = 20;  // NUL included: 19 characters

// Results of FieldParserRead.
inline constexpr int kFieldsRead = 1;
inline constexpr int kFieldsAbsent = 2;
inline constexpr int kFieldsNotClosed = -1;

// Drives the reader of a delimited option: "(TAG:f0,f1,...)".
struct FieldParser {
  char separator;
  char openChar;
  char closeChar;
  signed char fieldCount;
  char tag[kFieldSize];
  char fields[kFieldParserFields][kFieldSize];
};

void FieldParserSetSeparator(FieldParser& parser, char c);
void FieldParserSetOpen(FieldParser& parser, char c);
void FieldParserSetClose(FieldParser& parser, char c);
void FieldParserSetCount(FieldParser& parser, int count);  // kept within 0..10
void FieldParserSetTag(FieldParser& parser, const char* tag);  // copied, cut to 19 characters
// Reads the first option of `text` (the open character followed by the tag)
// into the fields and cuts it out of the text. Fields end at the separator,
// the last one at the close character; each is cut to 19 characters. Returns
// kFieldsRead, kFieldsAbsent, or kFieldsNotClosed: then the text ends where
// the option began and no field is set.
int FieldParserRead(FieldParser& parser, char* text);
// Field i, or null for i outside 0..9.
const char* FieldParserField(const FieldParser& parser, int i);

// Reads the next "(DPM:number,text)" of the header text into the first free
// entry of DpmTable (set up on first use in the run). Returns 1 when an entry
// was stored; 0 when there is no further option, it is not closed, or the
// table is full (the option is still cut out of the text then).
int ParseDpmOption(char* headerText);

// ---- Expression evaluator ----

// Status of an evaluation.
inline constexpr int kEvalOk = 1;
inline constexpr int kEvalBadNumber = -2;     // a character that is not part of a number
inline constexpr int kEvalDivideByZero = -3;  // division by exactly 0.0
inline constexpr int kEvalUnbalanced = -4;    // a ")" without "(", an unclosed "(", or nesting too deep

// Evaluates an arithmetic expression of decimal numbers, "+ - * / ^" and
// parentheses. The text is split at the leftmost top-level "+", else "-", "*",
// "/", "^", each side evaluated on its own: 10-2-3 is 10-(2-3) = 11, 2^3^2 is
// 512, an empty side is 0 (so -3 is 0-3, and 2*-3 is (2*0)-3), and text after
// a group's ")" is ignored. Returns the status; *value is the result on
// kEvalOk and 0.0 otherwise. A null text is empty (kEvalOk, 0.0).
int Evaluate(const char* text, double* value);
