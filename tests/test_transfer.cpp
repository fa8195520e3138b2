// The packed-data source, the unpacked-data sink and the stored copy: bounds
// on what is read, what is written and what the checksum covers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/run.h"
#include "archive/stream.h"
#include "archive/transfer.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace {

using archtest::Bytes;

// A deterministic pattern, so expected bytes can be rebuilt from a size alone; Pattern(n) is
// always the first n bytes of any longer Pattern, which the prefix comparisons below rely on.
Bytes Pattern(size_t size) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<uint8_t>((i * 131 + i / 7) & 0xFF);
    }
    return out;
}

class TransferTest : public archtest::TempFolderTest {
protected:
    // The run starts at the RAR generation with the seed in dataChecksum; the checksum tests
    // compare it with ~ReferenceCrc32, so the running value is kept without the final inversion.
    void SetUp() override {
        archtest::TempFolderTest::SetUp();
        ctx_ = CreateRun(nullptr);
        ASSERT_NE(ctx_, nullptr);
        ctx_->formatGeneration = kGenerationRar;
        ctx_->dataChecksum = kCrc32Seed;
    }
    void TearDown() override {
        CloseStream(ctx_->outputStream);
        FreeRun(ctx_);
        archtest::TempFolderTest::TearDown();
    }

    // The packed bytes come from a file of these contents; packedLeft as given.
    void SetInput(const Bytes& bytes, int32_t packedLeft) {
        // inputStream is the same stream as archiveStream, so closing archiveStream in a test also
        // ends the input.
        std::string path = archtest::JoinPath(dir_, "in.bin");
        ASSERT_TRUE(archtest::WriteWholeFile(path, bytes));
        ctx_->archiveStream = OpenShared(path.c_str(), "rb", 1);
        ASSERT_NE(ctx_->archiveStream, nullptr);
        ctx_->inputStream = ctx_->archiveStream;
        ctx_->packedLeft = packedLeft;
    }

    void SetOutput() {
        outPath_ = archtest::JoinPath(dir_, "out.bin");
        ctx_->outputStream = OpenShared(outPath_.c_str(), "w+b", 1);
        ASSERT_NE(ctx_->outputStream, nullptr);
    }

    // Clearing outputStream after closing it keeps TearDown from closing the same stream a second
    // time.
    Bytes Output() {
        CloseStream(ctx_->outputStream);
        ctx_->outputStream = nullptr;
        Bytes out;
        EXPECT_TRUE(archtest::ReadWholeFile(outPath_, &out));
        return out;
    }

    ExtractionContext* ctx_ = nullptr;
    std::string outPath_;
};

// packedLeft caps the read at 100 bytes although the file holds 500 and the buffer takes 8192;
// once it reaches 0, a further read yields 0.
TEST_F(TransferTest, ReadNeverPassesTheMembersPackedBytes) {
    SetInput(Pattern(500), 100);
    std::vector<uint8_t> buffer(8192, 0xEE);
    EXPECT_EQ(ReadPackedData(ctx_, buffer.data(), 8192), 100u);
    EXPECT_EQ(ctx_->packedLeft, 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 100), Pattern(100));
    EXPECT_EQ(buffer[100], 0xEE) << "nothing delivered beyond the count";
    EXPECT_EQ(ReadPackedData(ctx_, buffer.data(), 8192), 0u);
}

TEST_F(TransferTest, ZeroOrNegativePackedLeftYieldsNothing) {
    // Negative counts, down to INT32_MIN, count as nothing left rather than as large unsigned
    // sizes; each pass opens a fresh input and closes it again.
    for (int32_t left : {0, -5, INT32_MIN}) {
        SetInput(Pattern(64), left);
        uint8_t buffer[64];
        EXPECT_EQ(ReadPackedData(ctx_, buffer, sizeof(buffer)), 0u) << left;
        CloseStream(ctx_->archiveStream);
        ctx_->archiveStream = nullptr;
    }
}

// No input was set up here, so a positive packedLeft alone still yields nothing.
TEST_F(TransferTest, WithoutAStreamNothingIsRead) {
    ctx_->packedLeft = 10;
    uint8_t buffer[10];
    EXPECT_EQ(ReadPackedData(ctx_, buffer, sizeof(buffer)), 0u);
}

// The file holds 30 bytes against a packedLeft of 1000: the read returns what the stream had, and
// the next read returns 0.
TEST_F(TransferTest, StreamEndingEarlyStopsTheRead) {
    SetInput(Pattern(30), 1000);
    uint8_t buffer[2000];
    EXPECT_EQ(ReadPackedData(ctx_, buffer, sizeof(buffer)), 30u);
    EXPECT_EQ(ReadPackedData(ctx_, buffer, sizeof(buffer)), 0u);
}

// Each call delivers at most 32768 bytes: 3 × 32768 = 98304, leaving 1696 for the fourth call and
// 0 for the fifth.
TEST_F(TransferTest, HundredThousandBytesComeInFourChunkReads) {
    SetInput(Pattern(100000), 100000);
    std::vector<uint8_t> buffer(kStoredChunkSize);
    const uint32_t expected[] = {32768, 32768, 32768, 1696, 0};
    for (uint32_t n : expected) {
        EXPECT_EQ(ReadPackedData(ctx_, buffer.data(), kStoredChunkSize), n);
    }
}

// A stored copy drains both counters to zero and writes the packed bytes unchanged; the checksum
// covers every written byte.
TEST_F(TransferTest, StoredCopyOfHundredThousandBytes) {
    Bytes data = Pattern(100000);
    SetInput(data, 100000);
    SetOutput();
    ctx_->unpackedLeft = 100000;
    EXPECT_EQ(CopyStoredMember(ctx_), 0);
    EXPECT_EQ(ctx_->unpackedLeft, 0);
    EXPECT_EQ(ctx_->packedLeft, 0);
    EXPECT_EQ(ctx_->dataChecksum, ~archtest::ReferenceCrc32(data));
    EXPECT_EQ(Output(), data);
}

// With 50000 packed and 40000 unpacked, output and checksum stop at 40000, while the remaining
// 10000 packed bytes are still consumed.
TEST_F(TransferTest, StoredCopyWritesOnlyTheUnpackedSize) {
    Bytes data = Pattern(50000);
    SetInput(data, 50000);
    SetOutput();
    ctx_->unpackedLeft = 40000;
    EXPECT_EQ(CopyStoredMember(ctx_), 0);
    EXPECT_EQ(ctx_->packedLeft, 0) << "the surplus packed bytes are still read";
    Bytes expected(data.begin(), data.begin() + 40000);
    EXPECT_EQ(ctx_->dataChecksum, ~archtest::ReferenceCrc32(expected));
    EXPECT_EQ(Output(), expected);
}

// Only 100 packed bytes exist for 300 expected, so unpackedLeft falls by 100 to 200 and the copy
// still reports 0.
TEST_F(TransferTest, ShortPackedDataIsWrittenShort) {
    Bytes data = Pattern(100);
    SetInput(data, 100);
    SetOutput();
    ctx_->unpackedLeft = 300;
    EXPECT_EQ(CopyStoredMember(ctx_), 0);
    EXPECT_EQ(ctx_->unpackedLeft, 200);
    EXPECT_EQ(Output(), data);
}

// 0x80000010 read as int32 is negative, so no byte is written and the checksum stays at the seed.
TEST_F(TransferTest, UnpackedSizeBeyondTheSignedRangeWritesNothing) {
    SetInput(Pattern(100), 100);
    SetOutput();
    ctx_->unpackedLeft = static_cast<int32_t>(0x80000010u);
    EXPECT_EQ(CopyStoredMember(ctx_), 0);
    EXPECT_EQ(Output(), Bytes());
    EXPECT_EQ(ctx_->dataChecksum, kCrc32Seed);
}

// No output is opened: in skip mode a write reports 0 bytes and leaves the checksum at the seed,
// yet the stored copy still consumes all 70000 packed bytes.
TEST_F(TransferTest, SkipModeWritesNothingAndKeepsTheSeed) {
    SetInput(Pattern(70000), 70000);
    ctx_->skipMode = 1;
    ctx_->unpackedLeft = 70000;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(WriteUnpackedData(ctx_, bytes, 4), 0u);
    EXPECT_EQ(ctx_->dataChecksum, kCrc32Seed);
    EXPECT_EQ(CopyStoredMember(ctx_), 0);
    EXPECT_EQ(ctx_->packedLeft, 0) << "skip mode still reads the packed data in full";
    EXPECT_EQ(ctx_->dataChecksum, kCrc32Seed);
}

// The counting sink has no output stream; two writes of 600 and 400 add up to 1000 in
// unpackedCount, and the checksum equals one pass over all 1000 bytes.
TEST_F(TransferTest, CountingSinkCountsAndChecksumsEveryByte) {
    Bytes data = Pattern(1000);
    ctx_->countingSink = 1;
    EXPECT_EQ(WriteUnpackedData(ctx_, data.data(), 600), 600u);
    EXPECT_EQ(WriteUnpackedData(ctx_, data.data() + 600, 400), 400u);
    EXPECT_EQ(ctx_->unpackedCount, 1000u);
    EXPECT_EQ(ctx_->dataChecksum, ~archtest::ReferenceCrc32(data));
}

// The older generation does not use CRC-32: starting from 0, "abc" yields 0x556.
TEST_F(TransferTest, OlderGenerationUsesTheSixteenBitSum) {
    SetOutput();
    ctx_->formatGeneration = kGenerationOld;
    ctx_->dataChecksum = 0;
    const uint8_t abc[3] = {'a', 'b', 'c'};
    EXPECT_EQ(WriteUnpackedData(ctx_, abc, 3), 3u);
    EXPECT_EQ(ctx_->dataChecksum, 0x556u);
}

}  // namespace
