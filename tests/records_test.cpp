/*
 * Checks the start values that AllocateRecords gives the job, port, handshake and pc records
 * reached through gRecords, that a second allocation zero-fills them again, and that HeaderBlock's
 * accessors read and write their fields little-endian at fixed offsets of its raw bytes.
 */
#include <cstring>

#include "support/core_fixture.h"

using RecordsTest = CoreTest;

TEST_F(RecordsTest, StartValues) {
  const JobRecord& job = *gRecords->job;
  EXPECT_EQ(job.settings.opMode, 1);
  EXPECT_EQ(job.settings.alLimit, 500000.0);
  EXPECT_EQ(job.settings.inValue, 10);
  EXPECT_EQ(job.settings.ppFactor, 1.0);
  EXPECT_EQ(job.settings.bhValue, 20.0);
  EXPECT_EQ(gRecords->port->bufferSize, 4096);
  EXPECT_EQ(gRecords->port->retryWait, 500);
  EXPECT_EQ(gRecords->handshake->blockSize, 850);
  EXPECT_EQ(gRecords->handshake->replyTimeout, 250);
  EXPECT_EQ(gRecords->handshake->sequenceByte, 0x81);
  EXPECT_EQ(gRecords->pc->pcState, 1);
  EXPECT_EQ(gRecords->pc->pcGiven, 0);
  EXPECT_EQ(job.paths, nullptr);
  EXPECT_EQ(job.header, nullptr);
}

TEST_F(RecordsTest, AllocateTwiceStartsOver) {
  gRecords->port->bufferSize = 1;
  ASSERT_EQ(AllocateRecords(), 1);
  EXPECT_EQ(gRecords->port->bufferSize, 0);  // zero-filled again
}

TEST(HeaderBlockTest, AccessorsAreLittleEndianAtTheirOffsets) {
  HeaderBlock h{};
  h.raw[902] = 0x34;
  h.raw[903] = 0x12;
  EXPECT_EQ(h.copies(), 0x1234);
  h.set(hdr::mediaWidth, -2);
  // Stored signed in at least four bytes: -2 puts its low byte 0xFE first, at 949, and sign bytes
  // 0xFF up to 952.
  EXPECT_EQ(h.raw[949], 0xFE);
  EXPECT_EQ(h.raw[952], 0xFF);
  h.set(hdr::columnBounds, 49, 7);
  EXPECT_EQ(h.raw[1175 + 49 * 4], 7);
  std::strcpy(h.text(hdr::feedSuffix), "END");
  EXPECT_STREQ(h.feedSuffix(), "END");
  h.set(hdr::originY, 1.5f);
  EXPECT_EQ(h.originY(), 1.5f);
}
