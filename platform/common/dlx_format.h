// The binary format of the resource library BLADERUN.DLX, encoder and decoder
// side by side. The resource compiler (resources/) writes it; the loader
// (resources.cpp) reads it.
//
// Layout, all numbers little-endian:
//   header    magic "BRDLX\x1a\r\n" (8 bytes), u16 version, u16 reserved (0),
//             u32 entry count, u32 total file size
//   directory entry count × { u16 kind, u16 reserved (0), u32 id, u32 offset, u32 length },
//             sorted by kind, then id; no (kind, id) twice
//   data      the entries' bytes, each at its offset (from the file's start)
//
// Entry data by kind:
//   string    the text's bytes (Windows ANSI code page), no terminator, no NUL inside
//   icon      u16 width, u16 height, width × height pixels of 4 bytes (R, G, B, A), rows top first
//   dialog    u16 width, u16 height, caption, u16 control count, then per control:
//             u16 id, u8 kind, u8 reserved, u32 style, i16 x, y, width, height, text
//             where a text is u16 length followed by its bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/api/resources.h"

namespace dlx {

inline constexpr char kMagic[8] = {'B', 'R', 'D', 'L', 'X', '\x1a', '\r', '\n'};
inline constexpr uint16_t kVersion = 1;
inline constexpr size_t kHeaderSize = 20;
inline constexpr size_t kDirectoryEntrySize = 16;
// Limits the loader holds a file to; the compiler refuses anything larger.
inline constexpr uint32_t kMaxEntries = 4096;
inline constexpr uint32_t kMaxFileSize = 16u << 20;
inline constexpr uint16_t kMaxIconSide = 256;

enum Kind : uint16_t { kString = 1, kIcon = 2, kDialog = 3 };

struct Entry {
  uint16_t kind;
  uint32_t id;
  std::vector<uint8_t> data;
};

struct IconImage {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

// Entry data of an icon and a dialog.
std::vector<uint8_t> EncodeIcon(const IconImage& icon);
std::vector<uint8_t> EncodeDialog(const DialogTemplate& dialog);
// The whole file for these entries (sorted here). Empty when two entries share
// kind and id, a string holds a NUL, or a limit is exceeded; *error says why.
std::vector<uint8_t> EncodeLibrary(std::vector<Entry> entries, std::string* error);

// Where one entry's data lies in a checked file.
struct Located {
  uint16_t kind;
  uint32_t id;
  uint32_t offset;
  uint32_t length;
};
// Checks a whole file (magic, version, sizes, every entry inside the file,
// sorted directory) and lists its entries. False for anything malformed.
bool ReadDirectory(const uint8_t* data, size_t size, std::vector<Located>* entries);
// Decode entry data. False when the data is malformed.
bool DecodeIcon(const uint8_t* data, size_t size, IconImage* icon);
bool DecodeDialog(const uint8_t* data, size_t size, DialogTemplate* dialog);

}  // namespace dlx
