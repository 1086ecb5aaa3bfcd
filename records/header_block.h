// The 4387-byte settings block at the head of every plot data file.
//
// The block is kept as raw bytes, exactly as the file holds it (little-endian,
// packed). Every field is described once below by its offset, and read or
// written through the named accessor of HeaderBlock; nothing else in the
// program uses raw offsets into the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace hdr {

struct Text {  // NUL-terminated text within a fixed-width field
  size_t offset;
  size_t size;
};
template <typename T>
struct Number {  // little-endian scalar
  size_t offset;
};
template <typename T, size_t N>
struct Array {  // N little-endian scalars in a row
  size_t offset;
};

inline constexpr Text description{0, 512};   // raw device description with its options
inline constexpr Text penUp{512, 32};        // pen-up command word
inline constexpr Text penDown{544, 32};      // pen-down command word
inline constexpr Text beforeX{576, 32};      // text between command word and x value
inline constexpr Text separator{608, 32};    // between x and y values
inline constexpr Text terminator{640, 32};   // command terminator
inline constexpr Text endOfJob{672, 64};     // end-of-job text
inline constexpr Text init1a{736, 32};       // first initialisation command, first half
inline constexpr Text init1b{768, 32};       // ... second half; leading number = handshake speed
inline constexpr Text init2a{800, 32};       // second initialisation command, first half
inline constexpr Text init2b{832, 32};       // ... second half
// 864..895: not read
inline constexpr Number<float> scaleDivisor{896};
inline constexpr Number<int16_t> decimals{900};
inline constexpr Number<int16_t> copies{902};
inline constexpr Number<int32_t> centreMove{904};
inline constexpr Number<int16_t> segmentLength{908};
inline constexpr Number<int16_t> sheetMode{910};
inline constexpr Number<int16_t> askBeforePlot{912};
inline constexpr Number<int16_t> feedWithTemplate{914};
inline constexpr Number<int16_t> family1{916};
inline constexpr Number<int16_t> cutEachPlot{918};
inline constexpr Number<int16_t> family5{920};
inline constexpr Number<int16_t> family3{922};
inline constexpr Number<int16_t> family2{924};
inline constexpr Number<int16_t> family6{926};
inline constexpr Number<int16_t> family4{928};
inline constexpr Number<int16_t> waitAfterJob{930};
inline constexpr Number<uint8_t> sendInit1{932};
inline constexpr Number<uint8_t> sendInit2{933};
inline constexpr Number<uint8_t> centreMoveOn{934};
inline constexpr Number<int16_t> cutFrame{935};
inline constexpr Number<int16_t> panels{937};
inline constexpr Number<int16_t> copiesAcross{939};
inline constexpr Number<int16_t> relative{941};
inline constexpr Number<int16_t> copyGap{943};
inline constexpr Number<int16_t> frameMargin{945};
inline constexpr Number<int16_t> feedAddition{947};
inline constexpr Number<int32_t> mediaWidth{949};
inline constexpr Number<int16_t> panelColumns{953};
// 955..956: not read
inline constexpr Number<float> originX{957};
inline constexpr Number<float> originY{961};
inline constexpr Number<int16_t> panelEdgeMode{965};
inline constexpr Number<int32_t> rowOverlap{967};
inline constexpr Number<int32_t> columnOverlap{971};
inline constexpr Array<int32_t, 50> rowBounds{975};
inline constexpr Array<int32_t, 50> columnBounds{1175};
inline constexpr Array<uint8_t, 2500> panelSelect{1375};  // byte 1375 + 50*column + row
inline constexpr Text feedTemplate{3875, 256};
inline constexpr Text feedSuffix{4131, 256};

inline constexpr size_t kSize = 4387;
static_assert(feedSuffix.offset + feedSuffix.size == kSize);

// Little-endian load and store, independent of the host's byte order.
template <typename T>
inline T Load(const uint8_t* p) {
  using U = std::conditional_t<sizeof(T) == 1, uint8_t,
                               std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>;
  U u = 0;
  for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
  T v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}
template <typename T>
inline void Store(uint8_t* p, T v) {
  using U = std::conditional_t<sizeof(T) == 1, uint8_t,
                               std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>;
  U u;
  std::memcpy(&u, &v, sizeof u);
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace hdr

struct HeaderBlock {
  uint8_t raw[hdr::kSize];

  // Generic access by descriptor.
  char* text(hdr::Text f) { return reinterpret_cast<char*>(raw + f.offset); }
  const char* text(hdr::Text f) const { return reinterpret_cast<const char*>(raw + f.offset); }
  template <typename T>
  T get(hdr::Number<T> f) const { return hdr::Load<T>(raw + f.offset); }
  template <typename T>
  void set(hdr::Number<T> f, T v) { hdr::Store<T>(raw + f.offset, v); }
  template <typename T, size_t N>
  T get(hdr::Array<T, N> f, size_t i) const { return hdr::Load<T>(raw + f.offset + i * sizeof(T)); }
  template <typename T, size_t N>
  void set(hdr::Array<T, N> f, size_t i, T v) { hdr::Store<T>(raw + f.offset + i * sizeof(T), v); }

  // Texts (writable in place: the option readers cut options out of the description).
  char* description() { return text(hdr::description); }
  const char* description() const { return text(hdr::description); }
  const char* penUp() const { return text(hdr::penUp); }
  const char* penDown() const { return text(hdr::penDown); }
  const char* beforeX() const { return text(hdr::beforeX); }
  const char* separator() const { return text(hdr::separator); }
  const char* terminator() const { return text(hdr::terminator); }
  const char* endOfJob() const { return text(hdr::endOfJob); }
  const char* init1a() const { return text(hdr::init1a); }
  const char* init1b() const { return text(hdr::init1b); }
  const char* init2a() const { return text(hdr::init2a); }
  const char* init2b() const { return text(hdr::init2b); }
  const char* feedTemplate() const { return text(hdr::feedTemplate); }
  const char* feedSuffix() const { return text(hdr::feedSuffix); }

  // Numbers.
  float scaleDivisor() const { return get(hdr::scaleDivisor); }
  int16_t decimals() const { return get(hdr::decimals); }
  int16_t copies() const { return get(hdr::copies); }
  int32_t centreMove() const { return get(hdr::centreMove); }
  int16_t segmentLength() const { return get(hdr::segmentLength); }
  int16_t sheetMode() const { return get(hdr::sheetMode); }
  int16_t askBeforePlot() const { return get(hdr::askBeforePlot); }
  int16_t feedWithTemplate() const { return get(hdr::feedWithTemplate); }
  int16_t family1() const { return get(hdr::family1); }
  int16_t cutEachPlot() const { return get(hdr::cutEachPlot); }
  int16_t family5() const { return get(hdr::family5); }
  int16_t family3() const { return get(hdr::family3); }
  int16_t family2() const { return get(hdr::family2); }
  int16_t family6() const { return get(hdr::family6); }
  int16_t family4() const { return get(hdr::family4); }
  int16_t waitAfterJob() const { return get(hdr::waitAfterJob); }
  void setWaitAfterJob(int16_t v) { set(hdr::waitAfterJob, v); }
  uint8_t sendInit1() const { return get(hdr::sendInit1); }
  uint8_t sendInit2() const { return get(hdr::sendInit2); }
  uint8_t centreMoveOn() const { return get(hdr::centreMoveOn); }
  int16_t cutFrame() const { return get(hdr::cutFrame); }
  int16_t panels() const { return get(hdr::panels); }
  int16_t copiesAcross() const { return get(hdr::copiesAcross); }
  int16_t relative() const { return get(hdr::relative); }
  int16_t copyGap() const { return get(hdr::copyGap); }
  int16_t frameMargin() const { return get(hdr::frameMargin); }
  int16_t feedAddition() const { return get(hdr::feedAddition); }
  int32_t mediaWidth() const { return get(hdr::mediaWidth); }
  int16_t panelColumns() const { return get(hdr::panelColumns); }
  float originX() const { return get(hdr::originX); }
  float originY() const { return get(hdr::originY); }
  int16_t panelEdgeMode() const { return get(hdr::panelEdgeMode); }
  int32_t rowOverlap() const { return get(hdr::rowOverlap); }
  int32_t columnOverlap() const { return get(hdr::columnOverlap); }
  int32_t rowBounds(size_t i) const { return get(hdr::rowBounds, i); }
  int32_t columnBounds(size_t i) const { return get(hdr::columnBounds, i); }
  bool panelSelect(size_t column, size_t row) const {
    return get(hdr::panelSelect, 50 * column + row) != 0;
  }
};
static_assert(sizeof(HeaderBlock) == hdr::kSize);

// The field table by name, for tools that read and write the block as text
// (the names are the accessor names above).
enum class HeaderFieldType { kText, kI16, kU8, kI32, kF32, kI32Array, kU8Array };
struct HeaderFieldInfo {
  const char* name;
  HeaderFieldType type;
  size_t offset;
  size_t size;  // bytes for texts; element count for arrays; 1 otherwise
};
extern const HeaderFieldInfo kHeaderFields[];
extern const size_t kHeaderFieldCount;
