// The plot data file reader: header chunk into the job's HeaderBlock, path
// records into the job's path list, read through one 32768-byte block buffer.
//
// Every read is checked against what the file really holds: a file that
// promises more bytes than it has (lengths, point counts) fails its job
// instead of reading stale buffer contents.
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "plotdata/plot_format.h"
#include "plotdata/plotdata.h"
#include "records/records.h"

namespace {

constexpr int kReadBufferAlloc = kReadBlockSize + 2;  // two spare bytes

// State of the file being read, beside readBuffer/readPos of the AppRecord.
struct ReaderState {
  int bufferFill = 0;       // valid bytes in the buffer (short in the last block)
  int64_t blockStart = 0;   // file offset of the buffer's first byte
  int64_t fileSize = 0;
  PathRecord* lastRead = nullptr;  // the path appended last
};
ReaderState state;

// Reads the next block into the buffer. False on a read error.
bool Refill() {
  AppRecord& app = *gRecords->app;
  state.blockStart += state.bufferFill;
  int got = FileRead(gRecords->port->dataFile, app.readBuffer, kReadBlockSize);
  state.bufferFill = got < 0 ? 0 : got;
  app.readPos = 0;
  return got >= 0;
}

// Bytes of the file after the next unread one, going by the size taken at
// the start.
int64_t Remaining() {
  return state.fileSize - (state.blockStart + gRecords->app->readPos);
}

// Takes n bytes from the buffer into dest (or drops them when dest is null),
// refilling when the buffer is used up. False when the file ends first.
bool Take(uint8_t* dest, int64_t n) {
  AppRecord& app = *gRecords->app;
  if (!app.readBuffer || n < 0) return false;
  while (n > 0) {
    if (app.readPos >= kReadBlockSize) {
      // A request that ended exactly at the end of the buffer left it full;
      // the next request refills.
      if (!Refill()) return false;
    }
    const int avail = state.bufferFill - app.readPos;
    if (avail <= 0) return false;  // end of file
    const int take = n < avail ? static_cast<int>(n) : avail;
    if (dest) {
      std::memcpy(dest, app.readBuffer + app.readPos, static_cast<size_t>(take));
      dest += take;
    }
    app.readPos = static_cast<uint16_t>(app.readPos + take);
    n -= take;
  }
  return true;
}

template <typename T>
bool ReadNumber(T* out) {
  uint8_t b[sizeof(T)];
  if (ReadBytes(b, sizeof b) < 0) return false;
  *out = hdr::Load<T>(b);
  return true;
}

inline int32_t Negate(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }

// Owns the open file and the read buffer for the length of one ReadPlotFile.
class ReadSession {
 public:
  ReadSession() = default;
  ReadSession(const ReadSession&) = delete;
  ReadSession& operator=(const ReadSession&) = delete;
  ~ReadSession() {
    ReleaseBuffer();
    PortRecord& port = *gRecords->port;
    if (port.dataFile != kInvalidFile) {
      FileClose(port.dataFile);
      port.dataFile = kInvalidFile;
    }
    state = ReaderState{};
  }
  void ReleaseBuffer() {
    AppRecord& app = *gRecords->app;
    delete[] app.readBuffer;
    app.readBuffer = nullptr;
  }
};

}  // namespace

int ReadBytes(void* dest, int n) {
  if (n < 0 || !Take(static_cast<uint8_t*>(dest), n)) return -1;
  return n;
}

// A tag whose last byte is the last one the limit allows counts as found.
int FindTag(const char* tag, int64_t limit) {
  int matched = 0;
  while (limit > 0) {
    uint8_t c;
    if (ReadBytes(&c, 1) < 0) return 0;
    --limit;
    if (c == static_cast<uint8_t>(tag[matched])) {
      if (++matched == plotfile::kTagSize) return 1;
    } else {
      matched = 0;  // this byte is not tried as the start of a new match
    }
  }
  return 0;
}

int ReadPathRecord(int64_t* consumed) {
  JobRecord& job = *gRecords->job;
  PathRecord* path = NewPath();
  if (!path) return 0;
  if (!job.paths) {
    job.paths = path;
  } else {
    PathRecord* tail = state.lastRead;
    if (!tail) {
      tail = job.paths;
      while (tail->next) tail = tail->next;
    }
    tail->next = path;
    path->prev = tail;
  }
  state.lastRead = path;

  uint8_t head[plotfile::kPathHeadSize];
  if (ReadBytes(head, sizeof head) < 0) return 0;
  path->number = hdr::Load<int16_t>(head) + 1;
  path->left = hdr::Load<int32_t>(head + 2);
  path->top = hdr::Load<int32_t>(head + 6);
  path->right = hdr::Load<int32_t>(head + 10);
  path->bottom = hdr::Load<int32_t>(head + 14);

  uint16_t count = 0;
  if (!ReadNumber(&count)) return 0;
  // The letters, the reserved bytes and the points must all be in the file
  // before any node is made for them.
  const int64_t rest = plotfile::PathRecordSize(count) - plotfile::kPathHeadSize -
                       plotfile::kPointCountSize;
  if (rest > Remaining()) return 0;
  std::unique_ptr<char[]> kinds(new (std::nothrow) char[count + 2u]);
  if (!kinds) return 0;
  if (ReadBytes(kinds.get(), count) < 0) return 0;
  if (!Take(nullptr, plotfile::kReservedSize)) return 0;

  for (int i = 0; i < count; ++i) {
    PointRecord* p = NewPoint();
    if (!p) return 0;
    AppendPoint(path, p);
    p->kind = kinds[i];
    if (ReadBytes(p->x, sizeof p->x) < 0 || ReadBytes(p->y, sizeof p->y) < 0) return 0;
    if constexpr (std::endian::native == std::endian::big) {
      for (int k = 0; k < 3; ++k) {
        p->x[k] = hdr::Load<int32_t>(reinterpret_cast<const uint8_t*>(&p->x[k]));
        p->y[k] = hdr::Load<int32_t>(reinterpret_cast<const uint8_t*>(&p->y[k]));
      }
    }
  }
  *consumed += plotfile::PathRecordSize(count);
  return 1;
}

int ReadPlotFile() {
  JobRecord& job = *gRecords->job;
  AppRecord& app = *gRecords->app;
  PortRecord& port = *gRecords->port;
  app.readPos = 0;

  const char* name = job.listEntry.dataFileName;
  const std::string fileName(name, strnlen(name, sizeof job.listEntry.dataFileName));
  // The entry names the file by its full path; a relative name would be
  // taken from whatever directory this program runs in, a file nobody named.
  port.dataFile = !IsFullPath(fileName) ? kInvalidFile : FileOpen(fileName, kFileRead);
  if (port.dataFile == kInvalidFile) {
    Beep(0);
    return 0;
  }
  ReadSession session;
  state = ReaderState{};
  state.fileSize = FileSeek(port.dataFile, 0, kSeekEnd);
  if (state.fileSize < 0 || FileSeek(port.dataFile, 0, kSeekSet) != 0) return 0;

  app.readBuffer = new (std::nothrow) uint8_t[kReadBufferAlloc];
  if (!app.readBuffer) {
    Beep(0);
    return 0;
  }
  const int got = FileRead(port.dataFile, app.readBuffer, kReadBlockSize);
  if (got < 0) return 0;
  state.bufferFill = got;

  char tag[plotfile::kTagSize];
  if (ReadBytes(tag, sizeof tag) < 0 || std::memcmp(tag, plotfile::kHeadTag, sizeof tag) != 0)
    return 0;
  int32_t headerLength = 0;
  if (!ReadNumber(&headerLength)) return 0;
  if (!job.header) {
    job.header = new (std::nothrow) HeaderBlock{};
    if (!job.header) return 0;
  }
  // A negative length, or one past the end of the file, is not a header.
  if (headerLength < 0 || headerLength > Remaining()) return 0;
  constexpr int32_t kBlock = static_cast<int32_t>(hdr::kSize);
  if (headerLength <= kBlock) {
    // A shorter chunk changes only the start; the rest keeps the last job's values.
    if (ReadBytes(job.header->raw, headerLength) < 0) return 0;
  } else {
    if (ReadBytes(job.header->raw, kBlock) < 0) return 0;
    if (!Take(nullptr, headerLength - kBlock)) return 0;
  }
  // A field's width includes its terminator. A text that fills its field
  // would run on into the next one, and the last one out of the block. The
  // bytes a short chunk leaves alone were ended by an earlier job.
  const size_t loaded = static_cast<size_t>(headerLength < kBlock ? headerLength : kBlock);
  for (size_t i = 0; i < kHeaderFieldCount; ++i) {
    const HeaderFieldInfo& f = kHeaderFields[i];
    if (f.type == HeaderFieldType::kText && f.offset + f.size <= loaded)
      job.header->raw[f.offset + f.size - 1] = 0;
  }

  if (!FindTag(plotfile::kDataTag, state.fileSize)) return 0;
  int32_t dataLength = 0;
  if (!ReadNumber(&dataLength)) return 0;
  if (dataLength < 0 || dataLength > Remaining()) return 0;
  if (job.paths) {
    state.lastRead = job.paths;
    while (state.lastRead->next) state.lastRead = state.lastRead->next;
  }
  int64_t left = dataLength;
  do {  // at least one record
    int64_t consumed = 0;
    if (!ReadPathRecord(&consumed)) return 0;
    left -= consumed;
  } while (left > 0);

  session.ReleaseBuffer();
  PathBounds(job.paths);
  PlotBox box;
  PlotBounds(job.paths, &box);
  MovePaths(job.paths, &box, Negate(box.left), Negate(box.bottom));
  PathBounds(job.paths);
  return 1;
}
