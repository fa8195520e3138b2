// The check of an archive as a whole before anything is written: header
// checksums, blocks inside the file and clear of their headers, the archive
// ending where it really ends, and the whole-archive checksum that the end
// block carries. A cut or damaged archive must never pass for a shorter whole
// one, and an install from it must write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/context.h"
#include "archive/extract.h"
#include "archive/stream.h"
#include "setup/product.h"
#include "support/archive_builder.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace {

using archtest::Bytes;
using archtest::MemberRecipe;
using archtest::StoredMember;

// An archive inside an executable, laid out as the packer writes a setup:
// three members and the end block with the whole-archive checksum. Records
// where the archive and each block start.
struct Layout {
    Bytes bytes;
    size_t archiveStart;
    std::vector<size_t> blocks;  // main header, members, end block
    size_t end() const { return blocks.back(); }
};

Layout SetupLike(bool withArchiveChecksum = true) {
    Layout l;
    l.bytes = archtest::ExecutablePrefix(3000);
    l.archiveStart = l.bytes.size();
    archtest::AppendMarker(&l.bytes);
    l.blocks.push_back(l.bytes.size());
    archtest::AppendMainHeader(&l.bytes);
    for (const char* name : {"QXTV.EXE", "sub\\LICENSE.TXT", "ORDER.HTM"}) {
        l.blocks.push_back(l.bytes.size());
        archtest::AppendMember(&l.bytes, StoredMember(name, std::string("content of ") + name));
    }
    l.blocks.push_back(l.bytes.size());
    if (withArchiveChecksum) {
        archtest::AppendEndBlockWithChecksum(&l.bytes, l.archiveStart);
    } else {
        archtest::AppendEndBlock(&l.bytes);
    }
    return l;
}

Bytes Cut(const Bytes& b, size_t length) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length));
}

void Report(void* user, const ExtractionContext* ctx, int result) {
    static_cast<std::vector<std::pair<std::string, int>>*>(user)->push_back({ctx->memberName, result});
}

class ArchiveCheckTest : public archtest::TempFolderTest {
protected:
    void SetUp() override {
        archtest::TempFolderTest::SetUp();
        path_ = archtest::JoinPath(dir_, "setup.exe");
    }

    int Check(const Bytes& b, ArchiveDamage* damage = nullptr) {
        EXPECT_TRUE(archtest::WriteWholeFile(path_, b));
        ArchiveDamage ignored = {0, nullptr};
        return CheckArchive(path_.c_str(), damage != nullptr ? damage : &ignored);
    }

    std::string path_;
};

TEST_F(ArchiveCheckTest, SoundArchivesPass) {
    struct Case {
        const char* label;
        Bytes bytes;
    };
    Bytes signedSetup = SetupLike().bytes;
    // A signature appended to the finished setup stands behind the end block.
    signedSetup.insert(signedSetup.end(), 600, 0x5A);
    Bytes oldStyle;  // a plain archive of the older versions: no end block
    archtest::AppendMarker(&oldStyle);
    archtest::AppendMainHeader(&oldStyle);
    archtest::AppendMember(&oldStyle, StoredMember("a.txt", "a"));
    const Case cases[] = {
        {"setup with the archive checksum", SetupLike().bytes},
        {"setup with a plain end block", SetupLike(false).bytes},
        {"setup with bytes behind the end block", signedSetup},
        {"plain archive", archtest::BuildArchive({StoredMember("a.txt", "a"), StoredMember("b.txt", "")})},
        {"plain archive without an end block", oldStyle},
        {"archive without members", archtest::BuildArchive({})},
    };
    for (const Case& c : cases) {
        ArchiveDamage damage = {0, nullptr};
        EXPECT_EQ(Check(c.bytes, &damage), kExtractOk)
            << c.label << ": " << (damage.reason ? damage.reason : "");
        EXPECT_EQ(damage.reason, nullptr) << c.label;
    }
}

// Cut anywhere inside the archive, a setup is never taken for a whole one:
// before the main header's type byte there is no archive at all, behind it
// the archive is damaged.
TEST_F(ArchiveCheckTest, EveryCutOfASetupIsFound) {
    Layout l = SetupLike();
    for (size_t length = l.archiveStart; length < l.bytes.size(); ++length) {
        int expected = length < l.archiveStart + 10 ? kExtractNoArchive : kExtractDamaged;
        ASSERT_EQ(Check(Cut(l.bytes, length)), expected) << "cut at " << length;
    }
}

// One flipped bit in any header byte (marker, main header, file headers with
// their names, end block) is found.
TEST_F(ArchiveCheckTest, EveryBitFlipInAHeaderIsFound) {
    for (bool withChecksum : {true, false}) {
        Layout l = SetupLike(withChecksum);
        std::vector<size_t> headerBytes;
        for (size_t i = l.archiveStart; i < l.blocks[1]; ++i) headerBytes.push_back(i);  // marker, main
        for (size_t k = 1; k + 1 < l.blocks.size(); ++k) {
            size_t start = l.blocks[k];
            size_t headSize = l.bytes[start + 5] | (l.bytes[start + 6] << 8);
            for (size_t i = start; i < start + headSize; ++i) headerBytes.push_back(i);
        }
        for (size_t i = l.end(); i < l.bytes.size(); ++i) headerBytes.push_back(i);
        for (size_t at : headerBytes) {
            for (int bit = 0; bit < 8; ++bit) {
                Bytes damaged = l.bytes;
                damaged[at] ^= static_cast<uint8_t>(1 << bit);
                ASSERT_NE(Check(damaged), kExtractOk)
                    << "byte " << at << " bit " << bit << " checksum " << withChecksum;
            }
        }
    }
}

// Damage in member data is found before anything is written when the end
// block carries the archive checksum; without it only the member's own
// checksum can find it, while it is installed.
TEST_F(ArchiveCheckTest, DataDamageIsFoundByTheArchiveChecksum) {
    Layout l = SetupLike();
    Bytes damaged = l.bytes;
    damaged[l.blocks[2] + 32 + 15 + 3] ^= 0x01;  // inside sub\LICENSE.TXT's data
    ArchiveDamage damage = {0, nullptr};
    EXPECT_EQ(Check(damaged, &damage), kExtractDamaged);
    EXPECT_STREQ(damage.reason, "archive checksum mismatch");
    EXPECT_EQ(damage.offset, static_cast<int32_t>(l.end()));

    Layout plain = SetupLike(false);
    Bytes unguarded = plain.bytes;
    unguarded[plain.blocks[2] + 32 + 15 + 3] ^= 0x01;
    EXPECT_EQ(Check(unguarded), kExtractOk);
}

TEST_F(ArchiveCheckTest, ReasonsAndOffsets) {
    struct Case {
        const char* label;
        Bytes bytes;
        size_t offset;
        const char* reason;
    };
    Layout l = SetupLike();
    Bytes nameFlip = l.bytes;
    nameFlip[l.blocks[2] + 33] ^= 0x20;
    Bytes tailOfTheData = l.bytes;  // the end block's bytes replaced by more "data"
    tailOfTheData.resize(l.end());
    // A member header without the long-block flag whose PACK_SIZE would put
    // its data back over its own header.
    MemberRecipe overlapping = StoredMember("b.txt", "hello");
    overlapping.flags = 0x0000;
    Bytes overlap;
    archtest::AppendMarker(&overlap);
    archtest::AppendMainHeader(&overlap);
    archtest::AppendMember(&overlap, StoredMember("a.txt", "a"));
    size_t overlapAt = overlap.size();
    archtest::AppendMember(&overlap, overlapping);
    Bytes shortLong;
    archtest::AppendMarker(&shortLong);
    archtest::AppendMainHeader(&shortLong);
    archtest::AppendBlock(&shortLong, 0x77, 0x8000, 9, 0);
    const Case cases[] = {
        {"a flipped bit in a name", nameFlip, l.blocks[2], "block header checksum mismatch"},
        {"cut inside a member's data", Cut(l.bytes, l.blocks[3] + 45), l.blocks[3],
         "the archive ends inside a block's data"},
        {"cut inside a header", Cut(l.bytes, l.blocks[3] + 20), l.blocks[3],
         "the archive ends inside a block header"},
        {"cut at the end block of a setup", tailOfTheData, l.end(), "the archive ends without its end block"},
        {"data overlapping its header", overlap, overlapAt, "a member's data overlaps its header"},
        {"a long block of 9 header bytes", shortLong, 20, "a block header is too small for its fields"},
    };
    for (const Case& c : cases) {
        ArchiveDamage damage = {0, nullptr};
        EXPECT_EQ(Check(c.bytes, &damage), kExtractDamaged) << c.label;
        EXPECT_EQ(damage.offset, static_cast<int32_t>(c.offset)) << c.label;
        EXPECT_STREQ(damage.reason, c.reason) << c.label;
    }
}

// The install checks first: members in front of the damage are not written
// either, and the destination stays empty.
TEST_F(ArchiveCheckTest, DamagedSetupInstallsNothing) {
    ResetLanguageTable();
    Layout l = SetupLike();
    std::string dest = archtest::JoinPath(dir_, "dest");
    ASSERT_TRUE(std::filesystem::create_directory(archtest::NativePath(dest)));
    const Bytes damages[] = {Cut(l.bytes, l.blocks[3] + 45), Cut(l.bytes, l.end())};
    for (const Bytes& damaged : damages) {
        ASSERT_TRUE(archtest::WriteWholeFile(path_, damaged));
        char folder[kMaxPath + 1];
        strcpy(folder, dest.c_str());
        std::string transcript;
        ExtractionHooks hooks = archtest::RecordingHooks(&transcript);
        EXPECT_EQ(InstallArchive(&hooks, path_.c_str(), folder), kExtractDamaged);
        EXPECT_TRUE(std::filesystem::is_empty(archtest::NativePath(dest))) << transcript;
        EXPECT_EQ(transcript, "") << "no member reached the label";
    }
}

// A test run gives the verdicts of the members in front of the damage, then
// reports the damage with its place.
TEST_F(ArchiveCheckTest, TestModeReportsTheMembersBeforeTheDamage) {
    Layout l = SetupLike();
    ASSERT_TRUE(archtest::WriteWholeFile(path_, Cut(l.bytes, l.blocks[3] + 45)));
    std::vector<std::pair<std::string, int>> reports;
    ArchiveDamage damage = {0, nullptr};
    EXPECT_EQ(TestArchive(path_.c_str(), Report, &reports, &damage), kExtractDamaged);
    std::vector<std::pair<std::string, int>> expected = {{"QXTV.EXE", kExtractOk},
                                                         {"sub\\LICENSE.TXT", kExtractOk}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(damage.offset, static_cast<int32_t>(l.blocks[3]));
    EXPECT_STREQ(damage.reason, "the archive ends inside a block's data");
}

// A test run takes the archive checksum over the bytes its walk reads, also
// where the walk passes over a member's data (not decoded) or a sub-block's,
// and gives the same verdicts as a check made before the walk: the members'
// own, then the damage. A member continued in a next volume is not reported
// incomplete when the archive checksum fails: the damage comes first.
TEST_F(ArchiveCheckTest, TestModeTakesTheArchiveChecksumAsItReads) {
    Bytes noise(300000);
    uint32_t x = 12345;
    for (uint8_t& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 23);
    }
    MemberRecipe old = StoredMember("old.bin", "");
    old.unpVer = 15;  // compressed with a version that is not decoded: its data is passed over
    old.method = 0x33;
    old.usePacked = true;
    old.packed = Bytes(noise.begin(), noise.begin() + 200000);
    MemberRecipe big = StoredMember("big.bin", "");
    big.data = Bytes(noise.begin() + 200000, noise.end());
    MemberRecipe split = StoredMember("split.txt", "first part");
    split.flags = 0x8002;

    struct Member {
        MemberRecipe recipe;
        uint32_t subBlockBefore;  // size of a sub-block's data in front of it, 0 for none
    };
    struct Case {
        const char* label;
        std::vector<Member> members;
        int flipFrom;  // member whose data gets one bit flipped (its 8th byte), -1 for none
        int result;
        std::vector<std::pair<std::string, int>> reports;
    };
    const MemberRecipe a = StoredMember("a.txt", "the first member's content");
    const MemberRecipe b = StoredMember("b.txt", "the second member's content");
    const Case cases[] = {
        {"sound", {{a, 0}, {b, 0}}, -1, kExtractOk, {{"a.txt", kExtractOk}, {"b.txt", kExtractOk}}},
        {"damaged data",
         {{a, 0}, {b, 0}},
         0,
         kExtractDamaged,
         {{"a.txt", kExtractBadChecksum}, {"b.txt", kExtractOk}}},
        {"passed-over data and sub-blocks, sound",
         {{a, 3000}, {old, 0}, {big, 100000}, {b, 0}},
         -1,
         kExtractFailed,
         {{"a.txt", kExtractOk},
          {"old.bin", kExtractFailed},
          {"big.bin", kExtractOk},
          {"b.txt", kExtractOk}}},
        {"damage in passed-over data",
         {{a, 3000}, {old, 0}, {big, 100000}, {b, 0}},
         1,
         kExtractDamaged,
         {{"a.txt", kExtractOk},
          {"old.bin", kExtractFailed},
          {"big.bin", kExtractOk},
          {"b.txt", kExtractOk}}},
        {"damage behind a large member",
         {{big, 0}, {b, 0}},
         1,
         kExtractDamaged,
         {{"big.bin", kExtractOk}, {"b.txt", kExtractBadChecksum}}},
        {"continued member, sound",
         {{a, 0}, {split, 0}},
         -1,
         kExtractIncomplete,
         {{"a.txt", kExtractOk}, {"split.txt", kExtractOk}, {"split.txt", kExtractIncomplete}}},
        {"continued member, damaged",
         {{a, 0}, {split, 0}},
         0,
         kExtractDamaged,
         {{"a.txt", kExtractBadChecksum}, {"split.txt", kExtractOk}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes bytes;
        archtest::AppendMarker(&bytes);
        archtest::AppendMainHeader(&bytes);
        size_t flipAt = 0;
        for (size_t i = 0; i < c.members.size(); ++i) {
            if (c.members[i].subBlockBefore != 0)
                archtest::AppendSubBlock(&bytes, c.members[i].subBlockBefore);
            archtest::AppendMember(&bytes, c.members[i].recipe);
            const MemberRecipe& r = c.members[i].recipe;
            const size_t dataSize = r.usePacked ? r.packed.size() : r.data.size();
            if (static_cast<int>(i) == c.flipFrom) flipAt = bytes.size() - dataSize + 7;
        }
        const size_t end = bytes.size();
        archtest::AppendEndBlockWithChecksum(&bytes, 0);
        if (c.flipFrom >= 0) bytes[flipAt] ^= 0x10;
        ASSERT_TRUE(archtest::WriteWholeFile(path_, bytes));
        // The watch sees the bytes of a mapped file and of the buffer fills.
        for (bool mapped : {true, false}) {
            SCOPED_TRACE(mapped ? "mapped" : "buffered");
            AllowStreamMapping(mapped);
            std::vector<std::pair<std::string, int>> reports;
            ArchiveDamage damage = {0, nullptr};
            EXPECT_EQ(TestArchive(path_.c_str(), Report, &reports, &damage), c.result);
            EXPECT_EQ(reports, c.reports);
            if (c.flipFrom >= 0) {
                EXPECT_STREQ(damage.reason, "archive checksum mismatch");
                EXPECT_EQ(damage.offset, static_cast<int32_t>(end));
            } else {
                EXPECT_EQ(damage.reason, nullptr);
            }
        }
        AllowStreamMapping(true);
    }
}

// A test run finds exactly the damage a check finds, at the same place, on
// every cut of an archive, every bit flipped in a header and bytes flipped in
// members' data: with it, the run's result is the damage; without it, the
// members' verdicts. Archives with and without the archive checksum, with
// sub-blocks, data a test passes over, a member it does not decode and a
// member continued in a next volume.
TEST_F(ArchiveCheckTest, TestModeFindsTheDamageACheckFinds) {
    std::vector<Bytes> archives = {SetupLike().bytes, SetupLike(false).bytes};
    {
        MemberRecipe old = StoredMember("old.bin", "");
        old.unpVer = 15;
        old.method = 0x33;
        old.usePacked = true;
        old.packed = Bytes(3000, 0x5A);
        MemberRecipe split = StoredMember("split.txt", "first part");
        split.flags = 0x8002;
        MemberRecipe continued = StoredMember("cont.txt", "second part");
        continued.flags = 0x8001;
        for (bool withChecksum : {true, false}) {
            Bytes b;
            archtest::AppendMarker(&b);
            archtest::AppendMainHeader(&b);
            archtest::AppendSubBlock(&b, 40);
            archtest::AppendMember(&b, StoredMember("a.txt", "the first member's content"));
            archtest::AppendMember(&b, old);
            archtest::AppendSubBlock(&b, 700);
            archtest::AppendMember(&b, split);
            if (withChecksum) {
                archtest::AppendEndBlockWithChecksum(&b, 0);
            } else {
                archtest::AppendEndBlock(&b);
            }
            archives.push_back(b);
        }
        Bytes first;  // starts with a member continued from a previous volume
        archtest::AppendMarker(&first);
        archtest::AppendMainHeader(&first);
        archtest::AppendMember(&first, continued);
        archtest::AppendMember(&first, StoredMember("b.txt", "b"));
        archtest::AppendEndBlockWithChecksum(&first, 0);
        archives.push_back(first);
    }
    int compared = 0;
    for (size_t a = 0; a < archives.size(); ++a) {
        const Bytes& whole = archives[a];
        // From a little before the marker on: an executable's bytes in front
        // of it play no part.
        const Bytes marker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
        const size_t start = static_cast<size_t>(
            std::search(whole.begin(), whole.end(), marker.begin(), marker.end()) - whole.begin());
        const size_t from = start > 4 ? start - 4 : 0;
        std::vector<Bytes> variants = {whole};
        for (size_t length = from; length < whole.size(); length += 3) variants.push_back(Cut(whole, length));
        for (size_t at = from; at < whole.size(); ++at) {
            Bytes flipped = whole;
            flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
            variants.push_back(flipped);
        }
        for (const Bytes& v : variants) {
            ArchiveDamage checked = {0, nullptr};
            const int checkResult = Check(v, &checked);
            ArchiveDamage tested = {0, nullptr};
            std::vector<std::pair<std::string, int>> reports;
            const int testResult = TestArchive(path_.c_str(), Report, &reports, &tested);
            SCOPED_TRACE(testing::Message() << "archive " << a << " size " << v.size());
            EXPECT_EQ(tested.offset, checked.offset);
            EXPECT_STREQ(tested.reason, checked.reason);
            EXPECT_EQ(testResult == kExtractDamaged, checkResult == kExtractDamaged);
            if (checkResult == kExtractNoArchive) {
                EXPECT_EQ(testResult, kExtractNoArchive);
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
}

TEST(ArchiveCheckFixtures, EveryRealArchivePasses) {
    std::string folder = archtest::FixtureFolder();
    if (folder.empty()) {
        GTEST_SKIP() << "fixture folder absent: the real archives are not checked";
    }
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(archtest::NativePath(folder))) {
        std::string name = entry.path().filename().string();
        ArchiveDamage damage = {0, nullptr};
        EXPECT_EQ(CheckArchive(archtest::JoinPath(folder, name).c_str(), &damage), kExtractOk)
            << name << ": " << (damage.reason ? damage.reason : "");
        ++seen;
    }
    EXPECT_EQ(seen, 6);
}

}  // namespace
