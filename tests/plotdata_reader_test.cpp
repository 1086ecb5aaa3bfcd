// The plot data file reader and writer, on real files in the scripted
// world's Windows directory.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/api/files.h"
#include "plotdata/plot_text.h"
#include "plotdata/plotdata.h"
#include "support/core_fixture.h"

namespace {

using plottext::PathImage;
using plottext::PlotImage;
using plottext::PointImage;

// Only the first coordinate pair is set; the other two keep PointImage's defaults.
PointImage P(char kind, int32_t x, int32_t y) {
  PointImage p;
  p.kind = static_cast<uint8_t>(kind);
  p.x[0] = x;
  p.y[0] = y;
  return p;
}
// The arguments come in x,y pairs in point order, and they are stored in x[0..2] and y[0..2].
PointImage C(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  PointImage p;
  p.kind = 'C';
  p.x[0] = x0, p.x[1] = x1, p.x[2] = x2;
  p.y[0] = y0, p.y[1] = y1, p.y[2] = y2;
  return p;
}
// The reader turns a path's value into its number as value + 1, which ExpectPathsAre checks.
PathImage Path(int16_t value, std::vector<PointImage> points) {
  PathImage p;
  p.value = value;
  p.points = std::move(points);
  return p;
}

// A failed encode is recorded as a non-fatal test failure, and whatever bytes were produced are
// still returned.
std::vector<uint8_t> Encode(const PlotImage& image) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(plottext::EncodePlotBytes(image, &bytes, &error)) << error;
  return bytes;
}

// The value is stored with hdr::Store at a byte offset; the caller must make sure offset plus
// sizeof(T) lies inside the vector.
template <typename T>
void Patch(std::vector<uint8_t>& bytes, size_t offset, T v) {
  hdr::Store<T>(bytes.data() + offset, v);
}

// Offsets in a file made by Encode without extra chunks.
size_t DataTagOffset(const PlotImage& image) { return 8 + static_cast<size_t>(image.headerLength); }

// Each test reads into the core fixture's records; the job's path list is freed after every test
// and before every new read.
class ReaderTest : public CoreTest {
 protected:
  void TearDown() override {
    ClearPaths();
    CoreTest::TearDown();
  }
  // The pointer is cleared after freeing so the next read starts from an empty list and nothing is
  // freed twice.
  void ClearPaths() {
    FreePaths(gRecords->job->paths);
    gRecords->job->paths = nullptr;
  }
  std::string PathFor(const std::string& name) { return fake::WindowsDir() + "/" + name; }
  // The whole field is zeroed first so the copied name is always terminated, and the ASSERT_LT
  // keeps one byte free for that terminator.
  void PointAt(const std::string& path) {
    std::memset(gRecords->job->listEntry.dataFileName, 0, sizeof gRecords->job->listEntry.dataFileName);
    ASSERT_LT(path.size(), sizeof gRecords->job->listEntry.dataFileName);
    std::memcpy(gRecords->job->listEntry.dataFileName, path.data(), path.size());
  }
  // Writes the bytes as the job's plot data file and reads it.
  int Read(const std::vector<uint8_t>& bytes) {
    // The stream is closed at the end of the inner block, so the file is complete on disk before
    // ReadPlotFile opens it.
    const std::string path = PathFor("job.plt");
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    PointAt(path);
    // The reader returns 1 on success and 0 on failure.
    return ReadPlotFile();
  }
  // The reader leaves nothing open behind it, whatever the result.
  void ExpectReaderClosed() {
    // After any read, good or bad, the data file handle is back to kInvalidFile and the read
    // buffer is released.
    EXPECT_EQ(gRecords->port->dataFile, kInvalidFile);
    EXPECT_EQ(gRecords->app->readBuffer, nullptr);
  }
};

// Compares the job's paths with the image's, moved by (dx, dy).
void ExpectPathsAre(const PlotImage& image, int32_t dx, int32_t dy, const std::string& what) {
  // The job's path and point lists are walked in step with the image.
  const PathRecord* path = gRecords->job->paths;
  for (size_t i = 0; i < image.paths.size(); ++i, path = path->next) {
    ASSERT_NE(path, nullptr) << what << ": path " << i;
    const PathImage& want = image.paths[i];
    EXPECT_EQ(path->number, want.value + 1) << what;
    const PointRecord* p = path->firstPoint;
    for (size_t j = 0; j < want.points.size(); ++j, p = p->next) {
      ASSERT_NE(p, nullptr) << what << ": path " << i << " point " << j;
      const PointImage& w = want.points[j];
      EXPECT_EQ(static_cast<uint8_t>(p->kind), w.kind) << what;
      const PointClass cls = PointClassOf(static_cast<char>(w.kind));
      for (int k = 0; k < 3; ++k) {
        // Curve points have all three pairs shifted by the move, single points only their first
        // pair, and points of any other class none.
        const bool moved = cls == kPointCurve || (cls == kPointSingle && k == 0);
        EXPECT_EQ(p->x[k], w.x[k] + (moved ? dx : 0)) << what << ": path " << i << " point " << j;
        EXPECT_EQ(p->y[k], w.y[k] + (moved ? dy : 0)) << what << ": path " << i << " point " << j;
      }
    }
    // Ending on a null node, with lastPoint as the true tail, shows the reader made no extra
    // points.
    EXPECT_EQ(p, nullptr) << what << ": path " << i << " has more points";
    EXPECT_EQ(path->lastPoint ? path->lastPoint->next : nullptr, nullptr);
  }
  EXPECT_EQ(path, nullptr) << what << ": more paths than written";
}

// The smallest x and y here are both 0, so reading it applies no move. The second path's value 6
// is read back as number 7.
PlotImage SmallPlot() {
  PlotImage image;
  image.header.set(hdr::copies, int16_t{2});
  std::strcpy(image.header.description(), "(FI:cutter.def)");
  image.paths.push_back(Path(0, {P('M', 0, 0), P('L', 100, 50), C(100, 80, 20, 80, 0, 50)}));
  image.paths.push_back(Path(6, {P('m', 10, 10), P('l', 40, 10)}));
  return image;
}

TEST_F(ReaderTest, HeaderChunksOfAnyLengthLeadToTheData) {
  struct Case {
    int32_t length;
    size_t changed;  // bytes of the block the chunk overwrites
  };
  // The chunk lengths are 4387, a short 100, a long 5000 of which only the first 4387 bytes count,
  // and 0, which changes nothing.
  for (const Case c : {Case{4387, 4387}, Case{100, 100}, Case{5000, 4387}, Case{0, 0}}) {
    // The previous job's block.
    if (!gRecords->job->header) gRecords->job->header = new HeaderBlock{};
    std::memset(gRecords->job->header->raw, 0xAB, hdr::kSize);
    HeaderBlock* kept = gRecords->job->header;

    PlotImage image = SmallPlot();
    // Non-zero bytes in the middle of the header make a copy of the chunk tell apart from a zeroed
    // block.
    std::memset(image.header.raw + 200, 'x', 100);
    std::strcpy(image.header.text(hdr::feedSuffix), "suffix");
    image.headerLength = c.length;
    std::vector<uint8_t> bytes = Encode(image);
    // Fill the skipped part of a long chunk with tags, which must not be taken
    // for the data.
    for (int32_t i = 4387; i + 8 <= c.length; i += 8)
      std::memcpy(bytes.data() + 8 + i, "DATA\x18\0\0\0", 8);

    ClearPaths();
    ASSERT_EQ(Read(bytes), 1) << "header chunk of " << c.length;
    // The reader writes into the existing block instead of allocating a new one.
    EXPECT_EQ(gRecords->job->header, kept);
    for (size_t i = 0; i < hdr::kSize; ++i) {
      const uint8_t want = i < c.changed ? image.header.raw[i] : 0xAB;
      ASSERT_EQ(gRecords->job->header->raw[i], want) << "byte " << i << ", chunk of " << c.length;
    }
    ExpectPathsAre(image, 0, 0, "chunk of " + std::to_string(c.length));
    ExpectReaderClosed();
  }
}

TEST_F(ReaderTest, FirstJobAllocatesAZeroFilledHeaderBlock) {
  PlotImage image = SmallPlot();
  image.headerLength = 10;
  ASSERT_EQ(gRecords->job->header, nullptr);
  // The 10-byte chunk cuts the description to "(FI:cutter", and every byte after it in the new
  // block must be zero.
  ASSERT_EQ(Read(Encode(image)), 1);
  ASSERT_NE(gRecords->job->header, nullptr);
  EXPECT_EQ(std::string(gRecords->job->header->description()), "(FI:cutter");
  for (size_t i = 10; i < hdr::kSize; ++i) ASSERT_EQ(gRecords->job->header->raw[i], 0) << i;
}

TEST_F(ReaderTest, TextsThatFillTheirFieldsEndWithinThem) {
  // Texts written without a terminator: whoever takes their length must stop
  // inside the field, and for the last field inside the block.
  PlotImage image = SmallPlot();
  // The fields are filled to their full size with no terminator.
  std::memset(image.header.description(), 'd', hdr::description.size);
  std::memset(image.header.text(hdr::penUp), 'p', hdr::penUp.size);
  std::strcpy(image.header.text(hdr::penDown), "PD");
  std::memset(image.header.text(hdr::feedSuffix), 's', hdr::feedSuffix.size);
  ASSERT_EQ(Read(Encode(image)), 1);
  const HeaderBlock& h = *gRecords->job->header;
  for (size_t i = 0; i < kHeaderFieldCount; ++i) {
    const HeaderFieldInfo& f = kHeaderFields[i];
    if (f.type != HeaderFieldType::kText) continue;
    EXPECT_LT(strnlen(h.text(hdr::Text{f.offset, f.size}), f.size), f.size) << f.name;
  }
  // Each full field keeps one byte fewer than its size, with the last byte becoming the
  // terminator, which gives 31, 255 and 511 characters here.
  EXPECT_EQ(std::string(h.penUp()), std::string(31, 'p'));
  EXPECT_EQ(std::string(h.penDown()), "PD");
  EXPECT_EQ(std::string(h.feedSuffix()), std::string(255, 's'));
  EXPECT_EQ(std::string(h.description()), std::string(511, 'd'));
}

TEST_F(ReaderTest, PathWithoutPointsIsFollowedByTheNextRecord) {
  PlotImage image;
  image.paths.push_back(Path(0, {}));
  image.paths.push_back(Path(1, {P('M', 5, 5), P('L', 9, 9)}));
  image.paths.push_back(Path(2, {}));
  ASSERT_EQ(Read(Encode(image)), 1);
  // The smallest coordinate is 5, so every moved value shifts by -5.
  ExpectPathsAre(image, -5, -5, "empty paths");
  const PathRecord* first = gRecords->job->paths;
  EXPECT_EQ(first->firstPoint, nullptr);
  EXPECT_EQ(first->lastPoint, nullptr);
  // A path without points keeps the start values of the box.
  EXPECT_EQ(first->left, kBoundsStartLow);
  EXPECT_EQ(first->top, kBoundsStartHigh);
}

TEST_F(ReaderTest, RecordsAcrossBlockBoundariesReadAsIfContiguous) {
  // Records of 99 bytes, about 80 KB of them: shifting the start by every
  // header length from 4387 to 4387 + 98 puts each byte of a record (head,
  // count, letters, reserved bytes, a coordinate) on the 32768-byte boundary
  // once, including a record that ends exactly there.
  PlotImage image;
  // A fixed seed makes every run use the same coordinates.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> coord(-100000, 100000);
  for (int i = 0; i < 800; ++i)
    image.paths.push_back(Path(static_cast<int16_t>(i), {P('M', coord(rng), coord(rng)),
                                                         P('L', coord(rng), coord(rng)),
                                                         P('L', coord(rng), coord(rng))}));
  // This single point fixes the minimum at exactly -100000 on both axes, so the move is +100000
  // whatever the random values are.
  image.paths.push_back(Path(800, {P('M', -100000, -100000)}));  // fixes the move
  // Ninety-nine header lengths, one per byte offset of a 99-byte record, are tried in turn.
  for (int32_t length = 4387; length < 4387 + 99; ++length) {
    image.headerLength = length;
    ClearPaths();
    ASSERT_EQ(Read(Encode(image)), 1) << "header length " << length;
    ExpectPathsAre(image, 100000, 100000, "header length " + std::to_string(length));
    // The loop stops at the first failing length so one fault does not flood the log.
    if (HasFailure()) break;
  }
}

// The minimum x is 150 and the minimum y is -20, so the move is (-150, +20).
TEST_F(ReaderTest, PlotIsMovedSoItsSmallestCoordinatesAreZero) {
  PlotImage image;
  image.paths.push_back(Path(0, {P('M', 150, 400), P('L', 900, -20)}));
  image.paths.push_back(Path(1, {P('M', 300, 0), C(300, 100, 500, 100, 500, 0),
                                 PointImage{'Z', {1, 2, 3}, {4, 5, 6}}}));
  ASSERT_EQ(Read(Encode(image)), 1);
  ExpectPathsAre(image, -150, 20, "moved");
  const PathRecord* first = gRecords->job->paths;
  EXPECT_EQ(first->left, 0);
  EXPECT_EQ(first->bottom, 0);
  // The first box runs from x 150 to 900 and from y -20 to 400, which after the move is 0 to 750
  // and 0 to 420.
  EXPECT_EQ(first->right, 750);
  EXPECT_EQ(first->top, 420);
  // The second path's box, at x 300 and y 0 before the move, becomes 150 and 20.
  EXPECT_EQ(first->next->left, 150);  // boxes follow the move
  EXPECT_EQ(first->next->bottom, 20);
}

TEST_F(ReaderTest, OtherChunksBeforeTheDataAreSkipped) {
  PlotImage image = SmallPlot();
  // Chunks of 5 bytes, 40000 bytes and no bytes all lie between the header and the data.
  image.chunks.push_back({{'S', 'T', 'A', 'T'}, {1, 2, 3, 4, 5}});
  image.chunks.push_back({{'I', 'N', 'F', 'O'}, std::vector<uint8_t>(40000, 0x44)});
  image.chunks.push_back({{'E', 'M', 'P', 'T'}, {}});
  ASSERT_EQ(Read(Encode(image)), 1);
  ExpectPathsAre(image, 0, 0, "chunks");
}

TEST_F(ReaderTest, TagScanDoesNotRetryTheByteThatBrokeAMatch) {
  // "DDATA" inside a chunk: the second D breaks the match begun by the first
  // and is not taken as a new start, so the false tag (with a record of a
  // path numbered 78) is passed over and the real one is found.
  PlotImage image = SmallPlot();
  // The fake bytes are "DDATA", a length of 24, and a path value of 77, which would be read as
  // path 78. The 22 zero bytes added below fill out a 24-byte record head.
  std::vector<uint8_t> fake = {'D', 'D', 'A', 'T', 'A', 24, 0, 0, 0, 77, 0};
  fake.resize(fake.size() + 22, 0);
  image.chunks.push_back({{'I', 'N', 'F', 'O'}, fake});
  ASSERT_EQ(Read(Encode(image)), 1);
  ExpectPathsAre(image, 0, 0, "DDATA");
}

TEST_F(ReaderTest, DataLengthDecidesHowManyRecordsAreRead) {
  PlotImage image = SmallPlot();
  // A record takes 24 bytes plus 25 per point, so the first record, with 3 points, is 99 bytes.
  const int32_t first = static_cast<int32_t>(24 + 25 * image.paths[0].points.size());
  PlotImage oneRecord = image;
  oneRecord.paths.pop_back();
  struct Case {
    int32_t dataLength;
    const PlotImage* expected;
  };
  // At least one record is read, even for a length of 0.
  for (const Case c : {Case{0, &oneRecord}, Case{1, &oneRecord}, Case{first, &oneRecord},
                       Case{first + 1, &image}}) {
    image.dataLength = c.dataLength;
    ClearPaths();
    ASSERT_EQ(Read(Encode(image)), 1) << "data length " << c.dataLength;
    ExpectPathsAre(*c.expected, 0, 0, "data length " + std::to_string(c.dataLength));
  }
}

// Only a missing file beeps; the path list stays empty.
TEST_F(ReaderTest, MissingFileBeepsAndFails) {
  PointAt(PathFor("no-such.plt"));
  EXPECT_EQ(ReadPlotFile(), 0);
  EXPECT_EQ(fake::BeepCount(), 1);
  EXPECT_EQ(gRecords->job->paths, nullptr);
  ExpectReaderClosed();
}

TEST_F(ReaderTest, BrokenFilesFailCleanly) {
  const PlotImage image = SmallPlot();
  const std::vector<uint8_t> good = Encode(image);
  const size_t data = DataTagOffset(image);
  // This is the offset of the second record's head, just past the DATA tag and the first 99-byte
  // record.
  const size_t secondPath = data + 8 + 24 + 25 * image.paths[0].points.size();
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> mutate;
  };
  // A header length of size - 7 claims one byte more than follows the 8-byte head. Offset 18 of a
  // record head is its point count, set here to 3 for a path that holds 2.
  const std::vector<Case> cases = {
      {"empty file", [](auto& b) { b.clear(); }},
      {"not HEAD", [](auto& b) { b[3] = 'X'; }},
      {"header length negative", [](auto& b) { Patch<int32_t>(b, 4, -1); }},
      {"header length past the end", [&](auto& b) { Patch<int32_t>(b, 4, static_cast<int32_t>(b.size() - 7)); }},
      {"header length absurd", [](auto& b) { Patch<int32_t>(b, 4, INT32_MAX); }},
      {"no DATA tag", [&](auto& b) { b[data + 3] = 'X'; }},
      {"data length negative", [&](auto& b) { Patch<int32_t>(b, data + 4, -100); }},
      {"data length past the end", [&](auto& b) { Patch<int32_t>(b, data + 4, static_cast<int32_t>(b.size())); }},
      {"data length absurd", [&](auto& b) { Patch<int32_t>(b, data + 4, INT32_MAX); }},
      {"point count past the end", [&](auto& b) { Patch<uint16_t>(b, secondPath + 18, 3); }},
      {"point count absurd", [&](auto& b) { Patch<uint16_t>(b, secondPath + 18, 65535); }},
      {"data length promises a record more", [&](auto& b) {
         Patch<int32_t>(b, data + 4, static_cast<int32_t>(b.size() - data - 8 + 1));
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.mutate(bytes);
    ClearPaths();
    EXPECT_EQ(Read(bytes), 0) << c.name;
    ExpectReaderClosed();
  }
  // None of the broken files beeps; only the missing file in the other test does.
  EXPECT_EQ(fake::BeepCount(), 0);
}

TEST_F(ReaderTest, EveryTruncationFails) {
  PlotImage image = SmallPlot();
  // A 16-byte header keeps the file small, so the loop tries every prefix.
  image.headerLength = 16;
  const std::vector<uint8_t> good = Encode(image);
  // Every prefix, from empty up to one byte short, must fail, while the whole file reads.
  for (size_t size = 0; size < good.size(); ++size) {
    ClearPaths();
    ASSERT_EQ(Read(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size))), 0)
        << "cut to " << size << " bytes";
    ExpectReaderClosed();
  }
  ClearPaths();
  EXPECT_EQ(Read(good), 1);
}

TEST_F(ReaderTest, PartlyReadListStaysWithTheJob) {
  // The second record claims one point more than the file holds.
  const PlotImage image = SmallPlot();
  std::vector<uint8_t> bytes = Encode(image);
  // The offset is the second record's head, after the 8-byte DATA head and the 99-byte first
  // record, plus 18 for its point count.
  Patch<uint16_t>(bytes, DataTagOffset(image) + 8 + 24 + 25 * 3 + 18, 3);
  ASSERT_EQ(Read(bytes), 0);
  ExpectReaderClosed();
  const PathRecord* p = gRecords->job->paths;
  ASSERT_NE(p, nullptr);
  // The first path is complete, its last point being the curve.
  EXPECT_EQ(p->lastPoint->kind, 'C');
  ASSERT_NE(p->next, nullptr);
  EXPECT_EQ(p->next->number, 7);
  // The second path is kept with number 7 but has no point nodes at all, although the file holds
  // two of its three points.
  EXPECT_EQ(p->next->firstPoint, nullptr);  // no node is made for points the file lacks
  EXPECT_EQ(p->next->next, nullptr);
}

TEST_F(ReaderTest, WriterOutputReadsBack) {
  PathRecord* list = nullptr;
  PathRecord* last = nullptr;
  const char kinds[] = {'M', 'L', 'C', 'q', 'Z'};
  // Path i has i + 1 points and number 10 * i + 1, so the decoder should see values 0, 10, 20, 30
  // and 40.
  for (int i = 0; i < 5; ++i) {
    PathRecord* path = NewPath();
    path->number = 10 * i + 1;
    for (int j = 0; j <= i; ++j) {
      PointRecord* p = NewPoint();
      p->kind = kinds[j];
      for (int k = 0; k < 3; ++k) {
        p->x[k] = 100 * i + 10 * j + k;
        p->y[k] = 50 * i - 10 * j - k;
      }
      AppendPoint(path, p);
    }
    AppendPath(list, last, path);
  }
  HeaderBlock header{};
  std::strcpy(header.description(), "written");
  // copies lies beyond the 300 header bytes written, so it reads back as 0.
  header.set(hdr::copies, int16_t{5});  // beyond the 300 bytes written
  const std::string file = PathFor("written.plt");
  // The last argument is the header length written into the file, which the decoder reports as
  // 300.
  ASSERT_EQ(WritePlotFile(file.c_str(), &header, list, 300), 1);
  PointAt(file);
  ASSERT_EQ(ReadPlotFile(), 1);
  EXPECT_EQ(std::string(gRecords->job->header->description()), "written");
  EXPECT_EQ(gRecords->job->header->copies(), 0);

  // Compare through the independent decoder's view of the same file.
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PlotImage decoded;
  std::string error;
  ASSERT_TRUE(plottext::DecodePlotBytes(bytes.data(), bytes.size(), &decoded, nullptr, &error)) << error;
  EXPECT_EQ(decoded.headerLength, 300);
  ASSERT_EQ(decoded.paths.size(), 5u);
  EXPECT_EQ(decoded.paths[3].value, 30);
  const PathRecord* read = gRecords->job->paths;
  // The move applied by the reader is taken from the first point, since the written coordinates
  // need not start at zero.
  const int32_t dx = read->firstPoint->x[0] - list->firstPoint->x[0];
  const int32_t dy = read->firstPoint->y[0] - list->firstPoint->y[0];
  ExpectPathsAre(decoded, dx, dy, "written");
  FreePaths(list);

  // A file in a missing directory cannot be created, and the writer returns 0.
  EXPECT_EQ(WritePlotFile((fake::WindowsDir() + "/no/such/dir.plt").c_str(), nullptr, nullptr), 0);
}

TEST_F(ReaderTest, ReaderAgreesWithTheIndependentDecoder) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> byte(0, 255), small(0, 40), big(0, 600);
  std::uniform_int_distribution<int32_t> coord(-500000, 500000);
  for (int round = 0; round < 20; ++round) {
    PlotImage image;
    // Header lengths vary from 4367 to 4407 around 4387.
    image.headerLength = 4387 + small(rng) - 20;
    const int paths = 1 + big(rng) / 4;
    for (int i = 0; i < paths; ++i) {
      // Path values run from -12800 to 12700 in steps of 100.
      PathImage path = Path(static_cast<int16_t>(byte(rng) * 100 - 12800), {});
      const int count = i % 7 == 0 ? big(rng) : small(rng);
      for (int j = 0; j < count; ++j) {
        PointImage p;
        const int pick = byte(rng);
        // Most points are L or C, some are M, and the rest get a random byte as their kind.
        p.kind = pick < 80 ? 'L' : pick < 160 ? 'C' : pick < 170 ? 'M' : static_cast<uint8_t>(byte(rng));
        for (int k = 0; k < 3; ++k) {
          p.x[k] = coord(rng);
          p.y[k] = coord(rng);
        }
        path.points.push_back(p);
      }
      image.paths.push_back(std::move(path));
    }
    // A point at (0, 0) is put first, so the reader's first x and y equal the move it applied.
    image.paths[0].points.insert(image.paths[0].points.begin(), P('M', 0, 0));
    const std::vector<uint8_t> bytes = Encode(image);
    PlotImage decoded;
    std::string error;
    // The decoder's view, not the image itself, is what the reader's result is compared against.
    ASSERT_TRUE(plottext::DecodePlotBytes(bytes.data(), bytes.size(), &decoded, nullptr, &error));
    ClearPaths();
    ASSERT_EQ(Read(bytes), 1) << "round " << round;
    const PathRecord* read = gRecords->job->paths;
    ExpectPathsAre(decoded, read->firstPoint->x[0], read->firstPoint->y[0],
                   "round " + std::to_string(round));
    if (HasFailure()) break;
  }
}

}  // namespace
