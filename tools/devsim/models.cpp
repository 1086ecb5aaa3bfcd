// The device models of bladerun-devsim.
#include "tools/devsim/models.h"

#include <sstream>

#include "dialects/block_wire.h"
#include "dialects/frame_wire.h"
#include "dialects/rotary_wire.h"

namespace devsim {
namespace {

// Reads four bytes with the most significant first, so 00 00 01 2C gives 300; the result is then
// taken as signed.
int32_t Be32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                              p[3]);
}

// Counts down the requests that are to be answered badly or not at all.
class Mood {
 public:
  // The counts are taken once from the options and only count down afterwards, so one Mood spoils
  // just the first requests its model sees.
  explicit Mood(const Misbehaviour& how) : bad_(how.bad), drop_(how.drop) {}
  enum Answer { kGood, kBad, kSilent };
  // Drops are used up before bad answers. With drop 2 and bad 1, the first two requests get
  // kSilent, the third gets kBad, and every later one gets kGood.
  Answer Next() {
    if (drop_ > 0) {
      --drop_;
      return kSilent;
    }
    if (bad_ > 0) {
      --bad_;
      return kBad;
    }
    return kGood;
  }

 private:
  int bad_, drop_;
};

// ---- a plain command stream ----

class TextDevice : public DeviceModel {
 public:
  // Only counts bytes and never answers. '\n' and ';' are counted separately, so "a;b;\n" gives 5
  // bytes, 1 line and 2 commands.
  Bytes Feed(const uint8_t* data, size_t n) override {
    bytes_ += n;
    for (size_t i = 0; i < n; ++i) {
      if (data[i] == '\n') ++lines_;
      if (data[i] == ';') ++commands_;
    }
    return {};
  }
  void Summary(std::ostream& out) const override {
    out << "family text\nbytes " << bytes_ << "\nlines " << lines_ << "\ncommands " << commands_
        << "\nerrors 0\n";
  }
  // Nothing in a text stream is checked, so no fault can be found.
  int Errors() const override { return 0; }

 private:
  size_t bytes_ = 0, lines_ = 0, commands_ = 0;
};

// ---- family 7: command header, parameter block, data header, data block ----

class BlockDevice : public DeviceModel {
 public:
  explicit BlockDevice(const Misbehaviour& how) : mood_(how) {}

  // Buffers the input and cuts off one frame at a time, sized by the current step. A partial frame
  // stays in in_ until a later Feed completes it. One call may finish several steps and returns
  // their replies joined together. When a step is refused, step_ stays where it is, so the next
  // frame is read at the same size as the resent step.
  Bytes Feed(const uint8_t* data, size_t n) override {
    in_.insert(in_.end(), data, data + n);
    Bytes answer;
    for (;;) {
      // In kBlock the size is blockLength_. It is only set from a data header that passed the
      // check, which needs at least one point, and only such a header moves step_ to kBlock.
      size_t need = step_ == kCommand || step_ == kDataHeader ? blockwire::kHeaderSize
                    : step_ == kParam                         ? blockwire::kParamSize
                                                              : static_cast<size_t>(blockLength_);
      if (in_.size() < need) break;
      Bytes frame(in_.begin(), in_.begin() + static_cast<long>(need));
      in_.erase(in_.begin(), in_.begin() + static_cast<long>(need));
      Bytes reply = Take(frame);
      answer.insert(answer.end(), reply.begin(), reply.end());
    }
    return answer;
  }

  void Summary(std::ostream& out) const override {
    out << "family 7\nblocks " << blocks_ << "\nfinal_blocks " << finalBlocks_ << "\npoints "
        << points_ << "\nspeed " << speed_ << "\nend_x " << endX_ << "\nretries " << retries_
        << "\nerrors " << errors_ << "\n" << moves_.str();
  }
  int Errors() const override { return errors_; }

 private:
  enum Step { kCommand, kParam, kDataHeader, kBlock };

  static Bytes Good() { return {std::begin(blockwire::kGoodReply), std::end(blockwire::kGoodReply)}; }
  // The good reply with its second byte changed, which tells the sender to resend the step.
  static Bytes Bad() {
    Bytes b = Good();
    b[1] = 0x01;  // not good: the step is sent again
    return b;
  }

  // A header or parameter step: checked, then answered by the mood.
  Bytes Answer(bool valid, Step next) {
    // A malformed step is refused without consulting the mood, so it uses up none of the counts
    // for bad or dropped answers.
    if (!valid) {
      ++errors_;
      return Bad();
    }
    switch (mood_.Next()) {
      // Silent and bad both leave step_ unchanged and count as a retry; the silent one sends
      // nothing back.
      case Mood::kSilent: ++retries_; return {};
      case Mood::kBad: ++retries_; return Bad();
      case Mood::kGood: break;
    }
    step_ = next;
    return Good();
  }

  // Blocks are always answered Good and never consult the mood. Their sum and parse faults only
  // add to errors_.
  Bytes Take(const Bytes& f) {
    switch (step_) {
      case kCommand: {
        bool valid = f[0] == blockwire::kPrefix && f[1] == blockwire::kCommandStep && f[2] == 0x00 &&
                     f[3] == blockwire::kParamSize;
        // The header's fifth byte is the expected sum of the parameter block that follows. If the
        // header is refused, the resent header overwrites this value before it is used.
        paramSum_ = f[4];
        return Answer(valid, kParam);
      }
      case kParam: {
        blockwire::Parameters params;
        // The block must both parse and match the sum announced in the header. Speed and end X are
        // only updated from a block that does both.
        bool valid = blockwire::ReadParameters(f.data(), &params) &&
                     blockwire::Sum(f.data(), blockwire::kParamSize) == paramSum_;
        if (valid) {
          speed_ = params.speed;
          endX_ = static_cast<int>(params.endX);
        }
        return Answer(valid, kDataHeader);
      }
      case kDataHeader: {
        size_t length = 0;
        // A block holds at least one point.
        bool valid = blockwire::ReadDataHeader(f.data(), &length) &&
                     length >= blockwire::kBlockHeadSize + blockwire::kPointSize;
        if (valid) {
          // The fifth byte of the data header is the expected sum of the data block, checked in
          // TakeBlock.
          blockLength_ = static_cast<int>(length);
          blockSum_ = f[4];
        }
        return Answer(valid, kBlock);
      }
      case kBlock:
        TakeBlock(f);
        // After every block, good or not, the device expects a new command header.
        step_ = kCommand;
        return Good();  // read by the program at its next exchange
    }
    return {};
  }

  // A bad sum and a failed parse each add one error, so one broken block can add two. A final byte
  // of 1 counts the block as final.
  void TakeBlock(const Bytes& b) {
    ++blocks_;
    if (blockwire::Sum(b.data(), b.size()) != blockSum_) ++errors_;
    std::vector<blockwire::Point> points;
    uint8_t finalByte = 0;
    if (!blockwire::ReadDataBlock(b.data(), b.size(), &points, &finalByte)) ++errors_;
    if (finalByte == 1) ++finalBlocks_;
    for (const blockwire::Point& p : points) {
      // Pen-up points are logged as move, pen-down points as draw, and any other command as other.
      const char* kind = p.command == blockwire::kPenUp     ? "move"
                         : p.command == blockwire::kPenDown ? "draw"
                                                            : "other";
      // The device's numbers are 16 bits without a sign.
      moves_ << kind << " " << static_cast<uint16_t>(p.x) << " " << static_cast<uint16_t>(p.y) << "\n";
      ++points_;
    }
  }

  Mood mood_;
  Step step_ = kCommand;
  Bytes in_;
  uint8_t paramSum_ = 0, blockSum_ = 0;
  int blockLength_ = 0;
  int blocks_ = 0, finalBlocks_ = 0, points_ = 0, speed_ = 0, endX_ = 0, retries_ = 0, errors_ = 0;
  std::ostringstream moves_;
};

// ---- family 8: sequenced frames with a sum, ACK and status requests ----

class FrameDevice : public DeviceModel {
 public:
  explicit FrameDevice(const Misbehaviour& how) : mood_(how) {}

  // Parses by the first byte. The ACK byte gets a one-byte reply. 0x01 or 0x81 starts a status or
  // data frame and serves as its sequence byte. Any other byte is stray and skipped on its own.
  // Every path that does not wait for more input uses at least one byte, so the loop always moves
  // forward.
  Bytes Feed(const uint8_t* data, size_t n) override {
    in_.insert(in_.end(), data, data + n);
    Bytes answer;
    while (!in_.empty()) {
      uint8_t b = in_[0];
      size_t used = 0;
      Bytes reply;
      if (b == framewire::kAck) {
        ++acks_;
        used = 1;
        reply = {0x25};
      } else if (b == 0x01 || b == 0x81) {
        // A frame that has not fully arrived stops parsing. Its bytes stay in in_ for the next
        // Feed.
        if (in_.size() < 2) break;
        if (in_[1] == framewire::kStatus) {
          if (in_.size() < framewire::kStatusSize) break;
          used = framewire::kStatusSize;
          Sequence(b);
          // The status sum covers the first two bytes. A wrong sum is only counted, and the
          // request is still answered by the mood.
          if (in_[2] != framewire::Sum(in_.data(), 2)) ++sumErrors_;
          ++statusRequests_;
          reply = Choose(Bytes{0x23, 0x15, 0x10, 0x00, 0x00}, Bytes{0x23, 0x15, 0x99, 0x00, 0x00});
        } else if (in_[1] == framewire::kData) {
          if (in_.size() < framewire::kHeadSize) break;
          // The length is little-endian in bytes 2 and 3, plus 2. For example, 0A 00 gives a
          // 12-byte frame.
          size_t total = static_cast<size_t>(in_[2] | in_[3] << 8) + 2;
          if (total < framewire::kEndSize || total > framewire::kMaxFrameSize) {
            ++lengthErrors_;
            used = 1;  // not a frame: look for the next one
          } else {
            if (in_.size() < total) break;
            used = total;
            Sequence(b);
            reply = TakeFrame(in_.data(), total);
          }
        } else {
          ++lengthErrors_;
          used = 1;
        }
      } else {
        ++strayBytes_;
        used = 1;
      }
      in_.erase(in_.begin(), in_.begin() + static_cast<long>(used));
      answer.insert(answer.end(), reply.begin(), reply.end());
    }
    return answer;
  }

  void Summary(std::ostream& out) const override {
    out << "family 8\nframes " << frames_ << "\ndata_frames " << dataFrames_ << "\nstatus_requests "
        << statusRequests_ << "\nsetups " << setUps_ << "\nspeed " << speed_ << "\nparameters "
        << parameters_ << "\nlast_parameter " << lastParameter_ << "\nends " << ends_ << "\nacks "
        << acks_ << "\ncommands " << commands_ << "\nlast_x " << x_ << "\nlast_y " << y_
        << "\nretries " << retries_ << "\nsequence_errors " << sequenceErrors_ << "\nsum_errors "
        << sumErrors_ << "\nlength_errors " << lengthErrors_ << "\nstray_bytes " << strayBytes_
        << "\nerrors " << Errors() << "\n" << moves_.str();
  }
  int Errors() const override { return sequenceErrors_ + sumErrors_ + lengthErrors_ + strayBytes_; }

 private:
  // Two frames in a row with the same sequence byte count as one sequence error. For example, 01
  // 81 01 is fine, while 01 01 is an error. Because lastSequence_ starts at 0, the first frame
  // never counts. Status and data frames share this sequence.
  void Sequence(uint8_t b) {
    if (lastSequence_ != 0 && b == lastSequence_) ++sequenceErrors_;
    lastSequence_ = b;
    ++frames_;
  }

  // A silent answer returns no bytes at all. Both bad and silent answers count as retries.
  Bytes Choose(const Bytes& good, const Bytes& bad) {
    switch (mood_.Next()) {
      case Mood::kGood: return good;
      case Mood::kBad: ++retries_; return bad;
      case Mood::kSilent: ++retries_; return {};
    }
    return good;
  }

  // The last byte must be the sum of all the others. A frame with a wrong sum is refused before it
  // is classified, so it counts as a frame but not as a data frame. Frames of the fixed sizes,
  // with a matching tag in byte 4, are handled by the mood. Every other frame is data and is
  // always answered ready.
  Bytes TakeFrame(const uint8_t* f, size_t total) {
    if (f[total - 1] != framewire::Sum(f, total - 1)) {
      ++sumErrors_;
      return {0x30};
    }
    if (total == framewire::kSetUpSize && f[4] == framewire::kSetUpTag) {
      ++setUps_;
      speed_ = f[9];
      return Choose({0x24}, {0x30});
    }
    if (total == framewire::kParameterSize && f[4] == framewire::kParameterTag) {
      ++parameters_;
      // The parameter value sits big-endian in bytes 5 to 8.
      lastParameter_ = Be32(f + 5);
      return Choose({0x24, 0x00, 0x00, 0x00, 0x00}, {0x30, 0x00, 0x00, 0x00, 0x00});
    }
    if (total == framewire::kEndSize && f[4] == framewire::kEndTag) {
      ++ends_;
      return Choose({0x24}, {0x30});
    }
    ++dataFrames_;
    // x_ and y_ are passed by pointer, so the position carries over from frame to frame. Both draw
    // kinds are logged as draw and every other command as move.
    const bool whole = framewire::ReadCommands(f, total, &x_, &y_, [&](char c, int32_t x, int32_t y) {
      const bool draw = c == framewire::kDraw || c == framewire::kDrawStep;
      moves_ << (draw ? "draw " : "move ") << x << " " << y << "\n";
      ++commands_;
    });
    // A data frame that was not fully read counts as a length error but is still acknowledged.
    if (!whole) ++lengthErrors_;
    return {0x24};  // ready for the next frame
  }

  Mood mood_;
  Bytes in_;
  uint8_t lastSequence_ = 0;
  int frames_ = 0, dataFrames_ = 0, statusRequests_ = 0, setUps_ = 0, speed_ = 0, parameters_ = 0,
      ends_ = 0, acks_ = 0, commands_ = 0, retries_ = 0;
  int32_t lastParameter_ = 0, x_ = 0, y_ = 0;
  int sequenceErrors_ = 0, sumErrors_ = 0, lengthErrors_ = 0, strayBytes_ = 0;
  std::ostringstream moves_;
};

// ---- family 9: status polls, the state query and blocks of 15-byte records ----

class RecordDevice : public DeviceModel {
 public:
  explicit RecordDevice(const Misbehaviour& how) : mood_(how) {}

  // DecodeItem reports in used how many bytes the item took, and that many are dropped after
  // handling. kNeedMore leaves the partial item in in_ for the next Feed.
  Bytes Feed(const uint8_t* data, size_t n) override {
    in_.insert(in_.end(), data, data + n);
    Bytes answer;
    while (!in_.empty()) {
      size_t used = 1;
      rotary::Record r;
      const rotary::Item item = rotary::DecodeItem(in_.data(), in_.size(), &used, &r);
      if (item == rotary::Item::kNeedMore) break;
      switch (item) {
        case rotary::Item::kStatusPoll: {
          ++polls_;
          // A good answer is the ready byte and a bad one is 0x00; a silent answer sends nothing.
          // Bad and silent both count a retry.
          Mood::Answer a = mood_.Next();
          if (a != Mood::kGood) ++retries_;
          if (a != Mood::kSilent) answer.push_back(a == Mood::kGood ? rotary::kStatusReadyBit : 0x00);
          break;
        }
        case rotary::Item::kQuery:
          // The roll is set up: the second byte has a ready bit.
          ++queries_;
          // The query is always answered and does not consult the mood.
          answer.insert(answer.end(), {0x00, 0x04});
          break;
        case rotary::Item::kStartRecord:
          ++starts_;
          break;
        case rotary::Item::kRecord:
          ++records_;
          moves_ << "record " << r.z << " " << r.a << " " << r.b << "\n";
          break;
        case rotary::Item::kEndOfJob:
          ++jobEnds_;
          break;
        case rotary::Item::kEndMark:
          ++endMarks_;
          break;
        // Any other kind of item counts as an error and is dropped by its used length.
        default:
          ++errors_;
          break;
      }
      in_.erase(in_.begin(), in_.begin() + static_cast<long>(used));
    }
    return answer;
  }

  void Summary(std::ostream& out) const override {
    out << "family 9\npolls " << polls_ << "\nqueries " << queries_ << "\nstarts " << starts_
        << "\nrecords " << records_ << "\njob_ends " << jobEnds_ << "\nend_marks " << endMarks_
        << "\nretries " << retries_ << "\nerrors " << errors_ << "\n" << moves_.str();
  }
  int Errors() const override { return errors_; }

 private:
  Mood mood_;
  Bytes in_;
  int polls_ = 0, queries_ = 0, starts_ = 0, records_ = 0, jobEnds_ = 0, endMarks_ = 0,
      retries_ = 0, errors_ = 0;
  std::ostringstream moves_;
};

}  // namespace

// Families match exact strings only. The text model ignores how. For an unknown family the result
// is null, and main then exits with code 2.
std::unique_ptr<DeviceModel> MakeModel(const std::string& family, const Misbehaviour& how) {
  if (family == "text") return std::make_unique<TextDevice>();
  if (family == "7") return std::make_unique<BlockDevice>(how);
  if (family == "8") return std::make_unique<FrameDevice>(how);
  if (family == "9") return std::make_unique<RecordDevice>(how);
  return nullptr;
}

}  // namespace devsim
