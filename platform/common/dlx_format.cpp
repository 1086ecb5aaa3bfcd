/*
 * Writes and reads the resource library format with all integers little-endian. A library is a
 * header (magic, version, a zero word, entry count and total size), then a directory of entries
 * giving kind, id, offset and length, then the entries' data packed in directory order.
 * EncodeLibrary sorts, checks and lays out the entries. ReadDirectory accepts only a file whose
 * header and directory agree with its real size and order. Icon and dialog payloads are encoded
 * and decoded on their own, with texts stored as a 16-bit length followed by the bytes. Reader
 * refuses any read past the end, so truncated input fails instead of overrunning the buffer.
 */
#include "platform/common/dlx_format.h"

#include <algorithm>
#include <cstring>

namespace dlx {
namespace {

// For example, 0x1234 is written as the bytes 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A text longer than 0xFFFF bytes is cut to 65535 bytes, so the length prefix always fits.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
  size_t n = std::min<size_t>(text.size(), 0xFFFF);
  PutU16(out, static_cast<uint16_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<long>(n));
}

// Bounds-checked reading of a byte range.
class Reader {
 public:
  // Callers stop at the first false, so the position left after a failed read is never used.
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U8(uint8_t* v) {
    if (!Has(1)) return false;
    *v = data_[pos_++];
    return true;
  }
  bool U16(uint16_t* v) {
    if (!Has(2)) return false;
    *v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool I16(int16_t* v) {
    uint16_t u;
    if (!U16(&u)) return false;
    *v = static_cast<int16_t>(u);
    return true;
  }
  bool U32(uint32_t* v) {
    if (!Has(4)) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool Text(std::string* text) {
    uint16_t n;
    if (!U16(&n) || !Has(n)) return false;
    text->assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }
  bool Bytes(size_t n, std::vector<uint8_t>* out) {
    if (!Has(n)) return false;
    out->assign(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ == size_; }

 private:
  // Compares n with the bytes remaining rather than pos_ + n with size_, so a huge n cannot wrap.
  // pos_ never passes size_ because every advance is checked first.
  bool Has(size_t n) const { return n <= size_ - pos_; }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

// DecodeIcon accepts the result only when rgba holds exactly width * height * 4 bytes.
std::vector<uint8_t> EncodeIcon(const IconImage& icon) {
  std::vector<uint8_t> out;
  PutU16(out, icon.width);
  PutU16(out, icon.height);
  out.insert(out.end(), icon.rgba.begin(), icon.rgba.end());
  return out;
}

// Each control takes 16 fixed bytes (id 2, kind 1, pad 1, style 4, x, y, width and height 2 each),
// followed by its text.
std::vector<uint8_t> EncodeDialog(const DialogTemplate& dialog) {
  std::vector<uint8_t> out;
  PutU16(out, static_cast<uint16_t>(dialog.width));
  PutU16(out, static_cast<uint16_t>(dialog.height));
  PutText(out, dialog.caption);
  PutU16(out, static_cast<uint16_t>(dialog.controls.size()));
  for (const DialogControl& c : dialog.controls) {
    PutU16(out, c.id);
    out.push_back(static_cast<uint8_t>(c.kind));
    out.push_back(0);
    PutU32(out, c.style);
    PutU16(out, static_cast<uint16_t>(c.x));
    PutU16(out, static_cast<uint16_t>(c.y));
    PutU16(out, static_cast<uint16_t>(c.width));
    PutU16(out, static_cast<uint16_t>(c.height));
    PutText(out, c.text);
  }
  return out;
}

// Returns an empty vector, with the reason in error when given, on any failure. Entries are taken
// by value so they can be sorted into the kind-then-id order that ReadDirectory demands.
std::vector<uint8_t> EncodeLibrary(std::vector<Entry> entries, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::vector<uint8_t>{};
  };
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
  });
  if (entries.size() > kMaxEntries) return fail("too many entries");
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // After sorting, equal kind and id pairs are neighbours, so one comparison with the previous
    // entry finds every duplicate.
    if (i > 0 && entries[i - 1].kind == e.kind && entries[i - 1].id == e.id)
      return fail("resource " + std::to_string(e.id) + " is defined twice");
    if (e.kind == kString && std::find(e.data.begin(), e.data.end(), 0) != e.data.end())
      return fail("string " + std::to_string(e.id) + " holds a NUL");
  }
  // This total is also written into the header, and ReadDirectory requires it to equal the file's
  // size.
  size_t total = kHeaderSize + kDirectoryEntrySize * entries.size();
  for (const Entry& e : entries) total += e.data.size();
  if (total > kMaxFileSize) return fail("library too large");

  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  PutU16(out, kVersion);
  PutU16(out, 0);
  PutU32(out, static_cast<uint32_t>(entries.size()));
  PutU32(out, static_cast<uint32_t>(total));
  // Data starts right after the directory. For example, with entries of 10 and 4 bytes, the second
  // lies 10 bytes after the first.
  uint32_t offset = static_cast<uint32_t>(kHeaderSize + kDirectoryEntrySize * entries.size());
  for (const Entry& e : entries) {
    PutU16(out, e.kind);
    PutU16(out, 0);
    PutU32(out, e.id);
    PutU32(out, offset);
    PutU32(out, static_cast<uint32_t>(e.data.size()));
    offset += static_cast<uint32_t>(e.data.size());
  }
  for (const Entry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

bool ReadDirectory(const uint8_t* data, size_t size, std::vector<Located>* entries) {
  entries->clear();
  // Entries is cleared first. On a false return it may hold the entries read before the failure.
  if (!data || size < kHeaderSize || size > kMaxFileSize) return false;
  if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
  Reader r(data + sizeof kMagic, size - sizeof kMagic);
  uint16_t version, reserved;
  uint32_t count, total;
  if (!r.U16(&version) || !r.U16(&reserved) || !r.U32(&count) || !r.U32(&total)) return false;
  // A total that differs from the real size rejects a truncated file or one with trailing bytes.
  if (version != kVersion || total != size || count > kMaxEntries) return false;
  // count is already capped by kMaxEntries, so this product cannot overflow size_t. The whole
  // directory must fit before any entry is read.
  if (kHeaderSize + kDirectoryEntrySize * static_cast<size_t>(count) > size) return false;
  for (uint32_t i = 0; i < count; ++i) {
    Located e;
    uint16_t pad;
    if (!r.U16(&e.kind) || !r.U16(&pad) || !r.U32(&e.id) || !r.U32(&e.offset) ||
        !r.U32(&e.length))
      return false;
    // The subtraction form keeps offset + length from wrapping in 32 bits.
    if (e.offset > size || e.length > size - e.offset) return false;
    if (!entries->empty()) {
      const Located& p = entries->back();
      // Strictly ascending by kind then id, which also rejects duplicates.
      if (p.kind > e.kind || (p.kind == e.kind && p.id >= e.id)) return false;
    }
    entries->push_back(e);
  }
  return true;
}

bool DecodeIcon(const uint8_t* data, size_t size, IconImage* icon) {
  Reader r(data, size);
  if (!r.U16(&icon->width) || !r.U16(&icon->height)) return false;
  if (icon->width == 0 || icon->height == 0 || icon->width > kMaxIconSide ||
      icon->height > kMaxIconSide)
    return false;
  // The pixel count is computed in size_t. For example, a 32 by 32 icon needs 4096 pixel bytes
  // after its 4-byte header, and AtEnd rejects anything beyond that.
  return r.Bytes(size_t{icon->width} * icon->height * 4, &icon->rgba) && r.AtEnd();
}

bool DecodeDialog(const uint8_t* data, size_t size, DialogTemplate* dialog) {
  Reader r(data, size);
  uint16_t w, h, count;
  if (!r.U16(&w) || !r.U16(&h) || !r.Text(&dialog->caption) || !r.U16(&count)) return false;
  // The unsigned words are reinterpreted as int16_t, undoing EncodeDialog's cast. For example,
  // 0xFFFF becomes -1.
  dialog->width = static_cast<int16_t>(w);
  dialog->height = static_cast<int16_t>(h);
  dialog->controls.clear();
  for (uint16_t i = 0; i < count; ++i) {
    DialogControl c{};
    uint8_t kind, pad;
    if (!r.U16(&c.id) || !r.U8(&kind) || !r.U8(&pad) || !r.U32(&c.style) || !r.I16(&c.x) ||
        !r.I16(&c.y) || !r.I16(&c.width) || !r.I16(&c.height) || !r.Text(&c.text))
      return false;
    // Only the three ControlKind values 1 to 3 are accepted. The pad byte is ignored.
    if (kind < static_cast<uint8_t>(ControlKind::kButton) ||
        kind > static_cast<uint8_t>(ControlKind::kStatic))
      return false;
    c.kind = static_cast<ControlKind>(kind);
    dialog->controls.push_back(std::move(c));
  }
  // Trailing bytes after the last control make the template invalid.
  return r.AtEnd();
}

}  // namespace dlx
