/*
 * Builds the by-name table of the header block's fields from the hdr descriptors. Each helper
 * turns one descriptor into a HeaderFieldInfo with its type tag, offset and size. The FIELD_
 * macros pair each descriptor with its own name as text, so the table's names match the accessor
 * names. Overloading on the descriptor's scalar type picks the type tag.
 */
#include "records/header_block.h"

namespace {
// For texts the size is the field's byte width; description, for example, gives 512.
constexpr HeaderFieldInfo T(const char* n, hdr::Text f) {
  return {n, HeaderFieldType::kText, f.offset, f.size};
}
constexpr HeaderFieldInfo N(const char* n, hdr::Number<int16_t> f) {
  return {n, HeaderFieldType::kI16, f.offset, 1};
}
constexpr HeaderFieldInfo N(const char* n, hdr::Number<int32_t> f) {
  return {n, HeaderFieldType::kI32, f.offset, 1};
}
constexpr HeaderFieldInfo N(const char* n, hdr::Number<uint8_t> f) {
  return {n, HeaderFieldType::kU8, f.offset, 1};
}
constexpr HeaderFieldInfo N(const char* n, hdr::Number<float> f) {
  return {n, HeaderFieldType::kF32, f.offset, 1};
}
// Arrays carry their element count, not bytes: rowBounds gives 50 and panelSelect gives 2500.
template <size_t C>
constexpr HeaderFieldInfo A(const char* n, hdr::Array<int32_t, C> f) {
  return {n, HeaderFieldType::kI32Array, f.offset, C};
}
template <size_t C>
constexpr HeaderFieldInfo A(const char* n, hdr::Array<uint8_t, C> f) {
  return {n, HeaderFieldType::kU8Array, f.offset, C};
}
}  // namespace

// #name makes the string from the same token that selects hdr::name, so no field can be listed
// under another name.
#define FIELD_T(name) T(#name, hdr::name)
#define FIELD_N(name) N(#name, hdr::name)
#define FIELD_A(name) A(#name, hdr::name)

const HeaderFieldInfo kHeaderFields[] = {
    FIELD_T(description),   FIELD_T(penUp),         FIELD_T(penDown),
    FIELD_T(beforeX),       FIELD_T(separator),     FIELD_T(terminator),
    FIELD_T(endOfJob),      FIELD_T(init1a),        FIELD_T(init1b),
    FIELD_T(init2a),        FIELD_T(init2b),        FIELD_N(scaleDivisor),
    FIELD_N(decimals),      FIELD_N(copies),        FIELD_N(centreMove),
    FIELD_N(segmentLength), FIELD_N(sheetMode),     FIELD_N(askBeforePlot),
    FIELD_N(feedWithTemplate), FIELD_N(family1),    FIELD_N(cutEachPlot),
    FIELD_N(family5),       FIELD_N(family3),       FIELD_N(family2),
    FIELD_N(family6),       FIELD_N(family4),       FIELD_N(waitAfterJob),
    FIELD_N(sendInit1),     FIELD_N(sendInit2),     FIELD_N(centreMoveOn),
    FIELD_N(cutFrame),      FIELD_N(panels),        FIELD_N(copiesAcross),
    FIELD_N(relative),      FIELD_N(copyGap),       FIELD_N(frameMargin),
    FIELD_N(feedAddition),  FIELD_N(mediaWidth),    FIELD_N(panelColumns),
    FIELD_N(originX),       FIELD_N(originY),       FIELD_N(panelEdgeMode),
    FIELD_N(rowOverlap),    FIELD_N(columnOverlap), FIELD_A(rowBounds),
    FIELD_A(columnBounds),  FIELD_A(panelSelect),   FIELD_T(feedTemplate),
    FIELD_T(feedSuffix),
};
// The count is derived from the array itself, so adding a FIELD_ entry needs no other change.
const size_t kHeaderFieldCount = sizeof(kHeaderFields) / sizeof(kHeaderFields[0]);
