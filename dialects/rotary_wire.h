// The bytes of the family 9 rotary cutter, written by bladerun and read back
// by bladerun-devsim: the status poll and its ready bit, the state query, the
// start record, the 15-byte move record, the end-of-job record and the end
// mark of a block. Numbers in records are 24-bit little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rotary {

// "t": the device answers one status byte; bit 1 set means ready for a block.
inline constexpr uint8_t kStatusPoll = 't';
inline constexpr uint8_t kStatusReadyBit = 0x02;
// "q": the device answers two bytes; the second with bit 1 or 2 set means
// the roll is set up.
inline constexpr uint8_t kQuery = 'q';
inline constexpr int kQueryReplySize = 2;
inline constexpr uint8_t kQueryReadyMask = 0x06;
// Sent when the query reports the roll not set up.
inline constexpr uint8_t kStartRecord[] = {'O', 0x01, 0x01, 0x01, 0x00, 0x00};

// A move: z is the tool command (rgUp / rgDown), a the roll's turn in
// degrees, b the position across in tenths.
struct Record {
  int32_t z = 0, a = 0, b = 0;
};
inline constexpr size_t kRecordSize = 15;
inline constexpr uint8_t kRecordTag = 0x36;
// The job ends with this record: a move record without its closing marks.
inline constexpr uint8_t kEndOfJob[] = {0x36, 0x00, 0x00, 0x00, 0x66, 0x87, 0x45,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// What the close appends after the last block.
inline constexpr uint8_t kEndMark[] = {'\\', 0x00};

namespace detail {
inline void Put24(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}
// Sign-extended, as the device reads it.
inline int32_t Get24(const uint8_t* p) {
  uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
  return static_cast<int32_t>(u << 8) >> 8;
}
}  // namespace detail

// Writes the kRecordSize bytes of r at out.
inline void EncodeRecord(const Record& r, uint8_t* out) {
  out[0] = kRecordTag;
  detail::Put24(out + 1, r.z);
  out[4] = 0x66;
  out[5] = 0x87;
  out[6] = 0x45;
  detail::Put24(out + 7, r.a);
  detail::Put24(out + 10, r.b);
  out[13] = 0x66;
  out[14] = 0x87;
}

// What one item of a recorded stream is.
enum class Item { kNeedMore, kRecord, kEndOfJob, kEndMark, kStatusPoll, kQuery, kStartRecord, kUnknown };

// Reads the item at the start of n bytes: its kind and its size in bytes
// (kNeedMore: the bytes end inside it; kUnknown: one byte that fits nothing).
// For a move record, r gets its numbers. A record whose marks are damaged
// counts as kUnknown. atEnd: no more bytes will come (a recording's end).
inline Item DecodeItem(const uint8_t* p, size_t n, size_t* used, Record* r, bool atEnd = false) {
  *used = 1;
  if (n == 0) return Item::kNeedMore;
  auto need = [&](size_t k) { return n < k; };
  switch (p[0]) {
    case kStatusPoll:
      return Item::kStatusPoll;
    case kQuery:
      return Item::kQuery;
    case '\\':
      if (need(2)) return atEnd ? Item::kUnknown : Item::kNeedMore;
      *used = 2;
      return p[1] == 0 ? Item::kEndMark : Item::kUnknown;
    case 'O':
      if (need(sizeof kStartRecord)) return atEnd ? Item::kUnknown : Item::kNeedMore;
      for (size_t i = 0; i < sizeof kStartRecord; ++i)
        if (p[i] != kStartRecord[i]) return Item::kUnknown;
      *used = sizeof kStartRecord;
      return Item::kStartRecord;
    case kRecordTag: {
      if (need(sizeof kEndOfJob)) return atEnd ? Item::kUnknown : Item::kNeedMore;
      if (p[4] != 0x66 || p[5] != 0x87 || p[6] != 0x45) return Item::kUnknown;
      if (n >= kRecordSize && p[13] == 0x66 && p[14] == 0x87) {
        *used = kRecordSize;
        if (r) *r = Record{detail::Get24(p + 1), detail::Get24(p + 7), detail::Get24(p + 10)};
        return Item::kRecord;
      }
      bool endOfJob = true;
      for (size_t i = 0; i < sizeof kEndOfJob; ++i) endOfJob = endOfJob && p[i] == kEndOfJob[i];
      // A move record that is still arriving looks like the end record at first.
      const bool mayBeRecord = n < kRecordSize && (n == sizeof kEndOfJob || p[13] == 0x66);
      if (mayBeRecord && !atEnd) return Item::kNeedMore;
      if (!endOfJob) return Item::kUnknown;
      *used = sizeof kEndOfJob;
      return Item::kEndOfJob;
    }
    default:
      return Item::kUnknown;
  }
}

}  // namespace rotary
