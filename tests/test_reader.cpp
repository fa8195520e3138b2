// The archive reader over crafted files: locating the archive (kinds, the
// search limit, false markers, the older marker), the block walk, sub-blocks,
// name normalisation and host attributes, and the ends of the archive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/context.h"
#include "archive/reader.h"
#include "archive/run.h"
#include "archive/stream.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace {

using archtest::Bytes;
using archtest::MemberRecipe;

// Each test holds one run in ctx_ and TearDown frees it; tests that open several runs in turn call
// FreeRun and reset ctx_ to nullptr before the next, so TearDown frees only the last one.
class ReaderTest : public archtest::TempFolderTest {
protected:
    void TearDown() override {
        FreeRun(ctx_);
        archtest::TempFolderTest::TearDown();
    }

    // Writes the bytes to a file and opens it as a run would.
    ExtractionContext* Open(const Bytes& bytes) {
        // The archive is always written to the same file in the temporary folder, so opening a
        // second one replaces the first on disk.
        path_ = archtest::JoinPath(dir_, "archive.bin");
        EXPECT_TRUE(archtest::WriteWholeFile(path_, bytes));
        // The run is created and its stream opened by hand, but OpenArchive is not called here:
        // the tests call it themselves and check what it returns.
        ctx_ = CreateRun(path_.c_str());
        ctx_->archiveStream = OpenShared(path_.c_str(), "rb", 1);
        EXPECT_NE(ctx_->archiveStream, nullptr);
        return ctx_;
    }

    // OpenArchive and the pass over the rest of the main header, as a run
    // opens its archive.
    int32_t OpenAndSkipMainHeader(const Bytes& bytes) {
        path_ = archtest::JoinPath(dir_, "archive.bin");
        EXPECT_TRUE(archtest::WriteWholeFile(path_, bytes));
        ctx_ = CreateRun(path_.c_str());
        // OpenRun locates the archive and passes over the rest of the main header, so the first
        // ReadNextHeader meets the first block; the returned kind is what the tests compare with
        // kArchivePlain.
        return OpenRun(ctx_);
    }

    // Reads the current member's packed data from its position.
    Bytes PackedDataOfCurrent() {
        // nextBlock lies just behind the member's packed data, so that data starts PACK_SIZE bytes
        // before it; the result is shortened to what was actually read.
        Bytes data(ctx_->fileHeader.PACK_SIZE);
        SeekStream(ctx_->archiveStream, ctx_->nextBlock - static_cast<int32_t>(ctx_->fileHeader.PACK_SIZE),
                   kSeekFromStart);
        size_t got = ReadBytes(ctx_->archiveStream, data.data(), data.size());
        data.resize(got);
        return data;
    }

    std::string path_;
    ExtractionContext* ctx_ = nullptr;
};

// A single stored member "a.txt"; the main-header flags are passed through, and the locate cases
// use 0x0001 to make a volume.
Bytes PlainArchive(uint16_t mainFlags = 0) {
    return archtest::BuildArchive({archtest::StoredMember("a.txt", "hello")}, mainFlags);
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct LocateCase {
    const char* label;
    size_t prefixSize;  // 0: the archive starts the file
    uint16_t mainFlags;
    int32_t kind;
    int32_t archiveStart;
};

// Each LocateCase runs as its own parameterized test on a fresh fixture.
class LocateTest : public ReaderTest, public ::testing::WithParamInterface<LocateCase> {};

TEST_P(LocateTest, FindsTheArchiveWithItsKind) {
    const LocateCase& c = GetParam();
    Bytes file = c.prefixSize == 0
                     ? PlainArchive(c.mainFlags)
                     : Concat(archtest::ExecutablePrefix(c.prefixSize), PlainArchive(c.mainFlags));
    Open(file);
    EXPECT_EQ(OpenArchive(ctx_), c.kind) << c.label;
    EXPECT_EQ(ctx_->archiveKind, c.kind);
    // When no archive is found, the start, generation and headers are left unchecked.
    if (c.kind == kArchiveNone) {
        return;
    }
    EXPECT_EQ(ctx_->archiveStart, c.archiveStart);
    EXPECT_EQ(ctx_->formatGeneration, kGenerationRar);
    EXPECT_EQ(ctx_->mainHeaderRead, 13u);
    EXPECT_EQ(ctx_->mainHeader.HEAD_TYPE, 0x73);
    EXPECT_EQ(ctx_->mainHeader.HEAD_SIZE, 13);
    EXPECT_EQ(ctx_->marker[0], 0x52);
    EXPECT_EQ(ctx_->marker[6], 0x00);
    // The stream stands just behind the main header.
    EXPECT_EQ(StreamPosition(ctx_->archiveStream), c.archiveStart + 20);
}

// A 4096-byte executable prefix turns a plain archive into a self-extracting one, but the volume
// flag wins over the prefix; offset 7 is the first place the search looks.
const LocateCase kLocateCases[] = {
    {"plain", 0, 0, kArchivePlain, 0},
    {"plain volume", 0, 0x0001, kArchiveVolume, 0},
    {"inside an executable", 4096, 0, kArchiveSelfExtracting, 4096},
    {"volume inside an executable", 4096, 0x0001, kArchiveVolume, 4096},
    // The search covers file offsets 7 to 250005: a marker at 249996 has its
    // tenth byte at 250005 and is found; one byte later it is not.
    {"at the search limit", 249996, 0, kArchiveSelfExtracting, 249996},
    {"beyond the search limit", 249997, 0, kArchiveNone, 0},
    {"right behind the first seven bytes", 7, 0, kArchiveSelfExtracting, 7},
};

INSTANTIATE_TEST_SUITE_P(Cases, LocateTest, ::testing::ValuesIn(kLocateCases));

// The fake marker sits at offset 100 inside the prefix, and the search must pass it and go on to
// the real archive that starts at 600.
TEST_F(ReaderTest, MarkerWhoseTenthByteIsNotAMainHeaderIsPassedOver) {
    Bytes file = archtest::ExecutablePrefix(600);
    Bytes fake;
    archtest::AppendMarker(&fake);
    // The marker takes seven bytes, so the third of these six bytes is the tenth from the marker's
    // start, where the main header's type is read.
    fake.insert(fake.end(), {0x00, 0x00, 0x74, 0, 0, 0});  // tenth byte 0x74, not 0x73
    std::copy(fake.begin(), fake.end(), file.begin() + 100);
    file = Concat(file, PlainArchive());
    Open(file);
    EXPECT_EQ(OpenArchive(ctx_), kArchiveSelfExtracting);
    EXPECT_EQ(ctx_->archiveStart, 600);
}

// The first file has the self-extractor signature in its prefix and the older marker at 300,
// followed by 20 filler bytes.
TEST_F(ReaderTest, OlderMarkerCountsOnlyWithTheSelfExtractorSignature) {
    Bytes withSignature = archtest::ExecutablePrefix(300, true);
    archtest::AppendOldMarker(&withSignature);
    withSignature.insert(withSignature.end(), 20, 0x11);
    Open(withSignature);
    EXPECT_EQ(OpenArchive(ctx_), kArchiveSelfExtracting);
    EXPECT_EQ(ctx_->formatGeneration, kGenerationOld);
    EXPECT_EQ(ctx_->archiveStart, 300);
    EXPECT_EQ(ctx_->mainHeaderRead, 13u);
    // The 13 bytes are read from the older marker itself: "RE" is HEAD_CRC.
    EXPECT_EQ(ctx_->mainHeader.HEAD_CRC, 0x4552);
    EXPECT_EQ(ctx_->mainHeader.HEAD_TYPE, 0x7E);
    FreeRun(ctx_);
    ctx_ = nullptr;

    Bytes without = archtest::ExecutablePrefix(300, false);
    archtest::AppendOldMarker(&without);
    without.insert(without.end(), 20, 0x11);
    Open(without);
    // The same bytes without the signature hold no archive.
    EXPECT_EQ(OpenArchive(ctx_), kArchiveNone);
    FreeRun(ctx_);
    ctx_ = nullptr;

    // Without the signature the search goes on to a later real marker.
    Open(Concat(without, PlainArchive()));
    EXPECT_EQ(OpenArchive(ctx_), kArchiveSelfExtracting);
    EXPECT_EQ(ctx_->formatGeneration, kGenerationRar);
    EXPECT_EQ(ctx_->archiveStart, static_cast<int32_t>(without.size()));
}

// A marker alone, or a main header cut off after 9 of its 13 bytes, is not an archive, and neither
// are 5000 bytes with no marker at all.
TEST_F(ReaderTest, ShortFilesHoldNoArchive) {
    struct Case {
        const char* label;
        Bytes bytes;
    };
    Bytes markerOnly;
    archtest::AppendMarker(&markerOnly);
    Bytes shortMain = markerOnly;
    shortMain.insert(shortMain.end(), {0, 0, 0x73, 0, 0, 13, 0, 0, 0});  // 9 of 13 bytes
    const Case cases[] = {
        {"empty", {}},
        {"six bytes", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07}},
        {"marker only", markerOnly},
        {"short main header", shortMain},
        {"no marker", archtest::ExecutablePrefix(5000)},
    };
    for (const Case& c : cases) {
        Open(c.bytes);
        EXPECT_EQ(OpenArchive(ctx_), kArchiveNone) << c.label;
        FreeRun(ctx_);
        ctx_ = nullptr;
    }
}

// Seven marker bytes and a 13-byte main header put the first member's block at offset 20.
TEST_F(ReaderTest, WalkStopsAtSubBlockKeepingThePreviousMember) {
    Bytes file;
    archtest::AppendMarker(&file);
    archtest::AppendMainHeader(&file);
    archtest::AppendMember(&file, archtest::StoredMember("first.txt", "one"));
    size_t subBlockAt = file.size();
    archtest::AppendSubBlock(&file, 5);
    archtest::AppendMember(&file, archtest::StoredMember("second.txt", "second"));
    archtest::AppendEndBlock(&file);
    ASSERT_EQ(OpenAndSkipMainHeader(file), kArchivePlain);

    // With 0x8074 the result is 32 plus the length of the stored name, 9 for "first.txt".
    ASSERT_EQ(ReadNextHeader(ctx_, 0x8074), 32u + 9u);
    EXPECT_STREQ(ctx_->memberName, "first.txt");
    EXPECT_EQ(ctx_->blockStart, 20);
    EXPECT_EQ(PackedDataOfCurrent(), archtest::BytesOf("one"));
    // The walk does not move past the data itself: the caller seeks to nextBlock before each
    // further read.
    SeekStream(ctx_->archiveStream, ctx_->nextBlock, kSeekFromStart);

    // With 0x8074 the walk stops at the sub-block: it reports type 0x77, leaves the stream at the
    // block's start and keeps the previous member's name and file header, while nextBlock points
    // 14 header bytes plus ADD_SIZE 5 past the block's start.
    ASSERT_NE(ReadNextHeader(ctx_, 0x8074), 0u);
    EXPECT_EQ(ctx_->blockHeader.HEAD_TYPE, 0x77);
    EXPECT_EQ(ctx_->blockHeader.ADD_SIZE, 5u);
    EXPECT_EQ(ctx_->blockStart, static_cast<int32_t>(subBlockAt));
    EXPECT_EQ(StreamPosition(ctx_->archiveStream), static_cast<int32_t>(subBlockAt));
    EXPECT_STREQ(ctx_->memberName, "first.txt");
    EXPECT_EQ(ctx_->fileHeader.PACK_SIZE, 3u);
    EXPECT_EQ(ctx_->fileHeader.NAME_SIZE, 9);
    EXPECT_EQ(ctx_->nextBlock, static_cast<int32_t>(subBlockAt + 14 + 5));
    SeekStream(ctx_->archiveStream, ctx_->nextBlock, kSeekFromStart);

    ASSERT_NE(ReadNextHeader(ctx_, 0x8074), 0u);
    EXPECT_STREQ(ctx_->memberName, "second.txt");
    SeekStream(ctx_->archiveStream, ctx_->nextBlock, kSeekFromStart);
    EXPECT_EQ(ReadNextHeader(ctx_, 0x8074), 0u) << "the end block is stepped over";
}

// With 0x74 instead of 0x8074 the sub-block in front of the member is stepped over and the member
// itself comes back.
TEST_F(ReaderTest, WithoutTheSubBlockBitSubBlocksAreSteppedOver) {
    Bytes file;
    archtest::AppendMarker(&file);
    archtest::AppendMainHeader(&file);
    archtest::AppendSubBlock(&file, 3);
    archtest::AppendMember(&file, archtest::StoredMember("x.txt", "x"));
    ASSERT_EQ(OpenAndSkipMainHeader(file), kArchivePlain);
    ASSERT_NE(ReadNextHeader(ctx_, 0x74), 0u);
    EXPECT_EQ(ctx_->blockHeader.HEAD_TYPE, 0x74);
    EXPECT_STREQ(ctx_->memberName, "x.txt");
}

TEST_F(ReaderTest, BlocksOfOtherTypesAreSkippedByTheirSizes) {
    Bytes file;
    archtest::AppendMarker(&file);
    // The main header states HEAD_SIZE 40, so 27 bytes beyond the 13 that are read must be passed
    // over before the first block.
    archtest::AppendMainHeader(&file, 0, 40);  // surplus main-header bytes
    // No long-block bit, but bytes 7..10 nonzero: skipped by HEAD_SIZE alone.
    archtest::AppendBlock(&file, 0x7A, 0x0000, 20, 0, 0xFF);
    // A long block of an unknown type with ADD_SIZE data.
    archtest::AppendBlock(&file, 0x78, 0x8000, 11, 514);
    archtest::AppendMember(&file, archtest::StoredMember("y.txt", "yes"));
    ASSERT_EQ(OpenAndSkipMainHeader(file), kArchivePlain);
    EXPECT_EQ(ctx_->mainHeader.HEAD_SIZE, 40);
    ASSERT_NE(ReadNextHeader(ctx_, 0x8074), 0u);
    EXPECT_STREQ(ctx_->memberName, "y.txt");
    EXPECT_EQ(PackedDataOfCurrent(), archtest::BytesOf("yes"));
}

// Both slash kinds in a name become backslashes. Hosts 2 and 0 keep theirs; host 3 stays but its
// attributes become 0x20 for a file and 0x10 for a directory, told apart by flags 0x80E0 against
// 0x8000; hosts 5 and 200 become host 0 with the same two values, and 0x80A0, which lacks one of
// those bits, counts as a file.
TEST_F(ReaderTest, NamesAreNormalisedAndHostAttributesMapped) {
    struct Case {
        const char* label;
        uint8_t host;
        uint16_t flags;
        uint32_t attr;
        uint8_t hostAfter;
        uint32_t attrAfter;
    };
    const Case cases[] = {
        {"Win32 keeps its attributes", 2, 0x8000, 0x21, 2, 0x21},
        {"MS-DOS keeps its attributes", 0, 0x8000, 0x01, 0, 0x01},
        {"Unix file", 3, 0x8000, 0x81B4, 3, 0x20},
        {"Unix directory", 3, 0x80E0, 0x41ED, 3, 0x10},
        {"host 5 file", 5, 0x8000, 0x1234, 0, 0x20},
        {"host 5 directory", 5, 0x80E0, 0x1234, 0, 0x10},
        {"host 200 with partial dictionary bits", 200, 0x80A0, 0x10, 0, 0x20},
    };
    for (const Case& c : cases) {
        MemberRecipe m = archtest::StoredMember("dir/sub\\leaf/name.txt", "z");
        m.hostOs = c.host;
        m.flags = c.flags;
        m.attr = c.attr;
        // Each case builds a fresh archive and run, freed again at the end of the loop.
        ASSERT_EQ(OpenAndSkipMainHeader(archtest::BuildArchive({m})), kArchivePlain);
        ASSERT_NE(ReadNextHeader(ctx_, 0x8074), 0u) << c.label;
        EXPECT_STREQ(ctx_->memberName, "dir\\sub\\leaf\\name.txt") << c.label;
        MapHostAttributes(ctx_);
        EXPECT_EQ(ctx_->fileHeader.HOST_OS, c.hostAfter) << c.label;
        EXPECT_EQ(ctx_->fileHeader.ATTR, c.attrAfter) << c.label;
        FreeRun(ctx_);
        ctx_ = nullptr;
    }
}

// A 300-character name is cut to 259 characters and the result is 32 plus 259, yet the packed data
// and the next member are still found where the full stored name ends.
TEST_F(ReaderTest, LongNameIsCappedAndTheDataPositionStaysRight) {
    MemberRecipe m = archtest::StoredMember(std::string(300, 'n'), "payload");
    Bytes file = archtest::BuildArchive({m, archtest::StoredMember("next.txt", "2")});
    ASSERT_EQ(OpenAndSkipMainHeader(file), kArchivePlain);
    EXPECT_EQ(ReadNextHeader(ctx_, 0x8074), 32u + 259u);
    EXPECT_EQ(ctx_->fileHeader.NAME_SIZE, 259);
    EXPECT_EQ(strlen(ctx_->memberName), 259u);
    EXPECT_EQ(PackedDataOfCurrent(), archtest::BytesOf("payload"));
    SeekStream(ctx_->archiveStream, ctx_->nextBlock, kSeekFromStart);
    ASSERT_NE(ReadNextHeader(ctx_, 0x8074), 0u);
    EXPECT_STREQ(ctx_->memberName, "next.txt");
}

// The stated name length of 0xFFFF runs past the member's header, so the read fails and the damage
// is placed at the member's block start, offset 20.
TEST_F(ReaderTest, NameSizeBeyondTheHeaderIsDamage) {
    MemberRecipe m = archtest::StoredMember("abc", "");
    m.overrideNameSize = true;
    m.nameSize = 0xFFFF;
    Bytes file;
    archtest::AppendMarker(&file);
    archtest::AppendMainHeader(&file);
    archtest::AppendMember(&file, m);
    ASSERT_EQ(OpenAndSkipMainHeader(file), kArchivePlain);
    EXPECT_EQ(ReadNextHeader(ctx_, 0x8074), 0u);
    EXPECT_EQ(ctx_->damageOffset, 20);
    EXPECT_STREQ(ctx_->damageReason, "a member's name reaches beyond its header");
}

// Each case writes a raw 40-byte block of type 0x74 at offset 20 by hand, which must end the walk
// with a damage reason at that offset so the member behind it is never reached.
TEST_F(ReaderTest, UnusableBlocksEndTheArchive) {
    struct Case {
        const char* label;
        uint16_t headSize;
        uint16_t flags;
        uint32_t addSize;
    };
    const Case cases[] = {
        {"HEAD_SIZE below 7", 6, 0x0000, 0},
        {"HEAD_SIZE 0", 0, 0x0000, 0},
        // Positions are signed 32-bit: a block reaching beyond them ends the walk.
        {"next block beyond 2 GiB", 40, 0x8000, 0xFFFFFFF0u},
        {"next block just beyond the signed range", 40, 0x8000, 0x7FFFFFFFu},
    };
    for (const Case& c : cases) {
        Bytes file;
        archtest::AppendMarker(&file);
        archtest::AppendMainHeader(&file);
        size_t at = file.size();
        file.resize(at + 40, 0);
        // Header fields as the walk reads them: type at byte 2, flags at 3 and 4, HEAD_SIZE at 5
        // and 6, and ADD_SIZE little-endian at 7 to 10.
        file[at + 2] = 0x74;
        file[at + 3] = static_cast<uint8_t>(c.flags);
        file[at + 4] = static_cast<uint8_t>(c.flags >> 8);
        file[at + 5] = static_cast<uint8_t>(c.headSize);
        file[at + 6] = static_cast<uint8_t>(c.headSize >> 8);
        for (int i = 0; i < 4; ++i) {
            file[at + 7 + i] = static_cast<uint8_t>(c.addSize >> (8 * i));
        }
        archtest::AppendMember(&file, archtest::StoredMember("never.txt", "n"));
        ASSERT_EQ(OpenAndSkipMainHeader(file), kArchivePlain);
        EXPECT_EQ(ReadNextHeader(ctx_, 0x8074), 0u) << c.label;
        EXPECT_NE(ctx_->damageReason, nullptr) << c.label;
        EXPECT_EQ(ctx_->damageOffset, 20) << c.label;
        FreeRun(ctx_);
        ctx_ = nullptr;
    }
}

TEST_F(ReaderTest, EndBlockShorterThan32BytesIsTheEnd) {
    Bytes file;
    archtest::AppendMarker(&file);
    archtest::AppendMainHeader(&file);
    archtest::AppendMember(&file, archtest::StoredMember("a", "1"));
    // The next read meets the 0x7B block with only 20 bytes left in the file; it ends the walk
    // without a damage reason and records the block's start as endBlockStart.
    archtest::AppendBlock(&file, 0x7B, 0x4000, 20);  // only 20 bytes remain
    ASSERT_EQ(OpenAndSkipMainHeader(file), kArchivePlain);
    ASSERT_NE(ReadNextHeader(ctx_, 0x8074), 0u);
    SeekStream(ctx_->archiveStream, ctx_->nextBlock, kSeekFromStart);
    EXPECT_EQ(ReadNextHeader(ctx_, 0x8074), 0u);
    EXPECT_EQ(ctx_->damageReason, nullptr);
    EXPECT_EQ(ctx_->endBlockStart, ctx_->blockStart);
}

// Only the backslash and the forward slash separate; a drive colon and the terminating NUL do not.
TEST(IsPathSeparator, OnlyTheTwoSlashes) {
    EXPECT_TRUE(IsPathSeparator('\\'));
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator(':'));
    EXPECT_FALSE(IsPathSeparator('\0'));
}

}  // namespace
