// Extraction rules that single faults could break unnoticed: the version
// boundaries of what is installed and decoded, the older generation's 16-bit
// checksum (its seed and its comparison), members decoded in skip mode
// keeping a solid stream in step, a sink that writes short, the order of
// stamping time and attributes, an encrypted member, and every allocation of
// a run failing in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/context.h"
#include "archive/extract.h"
#include "archive/run.h"
#include "archive/transfer.h"
#include "pack/pack_stream.h"
#include "platform/os.h"
#include "setup/product.h"
#include "support/archive_builder.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace {

using archtest::Bytes;
using archtest::JoinPath;
using archtest::MemberRecipe;
using archtest::StoredMember;

// Members compressed together as one solid stream by the packer; each
// recipe carries its member's packed bytes, the first not solid.
std::vector<MemberRecipe> SolidMembers(const std::vector<std::pair<std::string, std::string>>& files) {
    static std::unique_ptr<pack::PackStream> stream;
    if (!stream) {
        stream.reset(new pack::PackStream());
        pack::InitPackStream(stream.get(), 3);
    }
    pack::StartStream(stream.get());
    for (const auto& file : files) {
        pack::AddMemberData(stream.get(), reinterpret_cast<const uint8_t*>(file.second.data()),
                            file.second.size());
        pack::EndMember(stream.get());
    }
    pack::FinishStream(stream.get());
    std::vector<MemberRecipe> members;
    for (size_t i = 0; i < files.size(); ++i) {
        MemberRecipe m;
        m.name = files[i].first;
        m.data = archtest::BytesOf(files[i].second);
        m.usePacked = true;
        EXPECT_TRUE(pack::TakeMember(stream.get(), &m.packed));
        m.method = 0x35;
        m.flags = i == 0 ? 0x8000 : 0x8010;
        members.push_back(m);
    }
    return members;
}

class ExtractRulesTest : public archtest::TempFolderTest {
protected:
    void SetUp() override {
        archtest::TempFolderTest::SetUp();
        ResetLanguageTable();
        dest_ = JoinPath(dir_, "dest");
        ASSERT_TRUE(std::filesystem::create_directory(archtest::NativePath(dest_)));
        archive_ = JoinPath(dir_, "setup.exe");
    }
    void TearDown() override {
        OsLimitAllocations(-1);
        ResetLanguageTable();
        archtest::TempFolderTest::TearDown();
    }

    int Install(const Bytes& archive) {
        EXPECT_TRUE(archtest::WriteWholeFile(archive_, archive));
        char dest[kMaxPath + 1];
        strcpy(dest, dest_.c_str());
        transcript_.clear();
        ExtractionHooks hooks = archtest::RecordingHooks(&transcript_);
        return InstallArchive(&hooks, archive_.c_str(), dest);
    }

    std::string Dest(const std::string& name) const { return JoinPath(dest_, name); }

    std::string Content(const std::string& name) const {
        Bytes b;
        if (!archtest::PathExistsNative(Dest(name)) || !archtest::ReadWholeFile(Dest(name), &b)) {
            return "<missing>";
        }
        return std::string(b.begin(), b.end());
    }

    void Clear() {
        std::filesystem::remove_all(archtest::NativePath(dest_) + "/"),
            std::filesystem::create_directory(archtest::NativePath(dest_));
    }

    std::string dest_;
    std::string archive_;
    std::string transcript_;
};

// Versions 13 to 20 are installed; 13 to 15 have no decoder, so a compressed
// member of those fails unless it is empty; below 13 and above 20 a member is
// not installed and the run fails (a stored one lets the walk go on, a
// compressed one ends it; above 20 it is still decoded in skip mode).
TEST_F(ExtractRulesTest, VersionBoundaries) {
    struct Case {
        uint8_t version;
        bool compressed;
        int result;
        const char* content;  // of the member afterwards
        bool nextInstalled;
    };
    const Case cases[] = {
        {12, false, kExtractFailed, "<missing>", true},
        {13, false, kExtractOk, "member text", true},
        {15, false, kExtractOk, "member text", true},
        {16, false, kExtractOk, "member text", true},
        {20, false, kExtractOk, "member text", true},
        {21, false, kExtractFailed, "<missing>", true},
        {12, true, kExtractFailed, "<missing>", false},
        {13, true, kExtractBadChecksum, "<missing>", false},
        {15, true, kExtractBadChecksum, "<missing>", false},
        {16, true, kExtractOk, "member text", true},
        {20, true, kExtractOk, "member text", true},
        {21, true, kExtractFailed, "<missing>", false},
    };
    for (const Case& c : cases) {
        std::string label = std::to_string(c.version) + (c.compressed ? " compressed" : " stored");
        MemberRecipe m =
            c.compressed ? SolidMembers({{"m.txt", "member text"}})[0] : StoredMember("m.txt", "member text");
        m.unpVer = c.version;
        EXPECT_EQ(Install(archtest::BuildArchive({m, StoredMember("next.txt", "n")})), c.result) << label;
        EXPECT_EQ(Content("m.txt"), c.content) << label;
        EXPECT_EQ(Content("next.txt"), c.nextInstalled ? "n" : "<missing>") << label;
        Clear();
    }
}

// An archive of the older generation: "RE~^" behind an executable that has
// "RSFX" at offsets 28 to 31. Its member checksums are the 16-bit sum, seeded
// with 0 and compared with FILE_CRC as it stands.
Bytes OlderGenerationArchive(uint32_t fileCrc) {
    Bytes b = archtest::ExecutablePrefix(400, true);
    archtest::AppendOldMarker(&b);
    // The 13 bytes read at the marker as a main header: HEAD_SIZE (bytes 5
    // and 6) says 13, so the first block follows them.
    for (uint8_t v : {0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) b.push_back(v);
    MemberRecipe m = StoredMember("abc.txt", "abc");
    m.overrideCrc = true;
    m.fileCrc = fileCrc;
    archtest::AppendMember(&b, m);
    archtest::AppendEndBlock(&b);
    return b;
}

TEST_F(ExtractRulesTest, OlderGenerationUsesThe16BitSumSeededWithZero) {
    // From 0 over "abc" the sum is 0x556; from 0xFFFF it would be another.
    EXPECT_EQ(Install(OlderGenerationArchive(0x556)), kExtractOk) << transcript_;
    EXPECT_EQ(Content("abc.txt"), "abc");
    Clear();
    EXPECT_EQ(Install(OlderGenerationArchive(~0x556u)), kExtractBadChecksum)
        << "compared as it stands, not complemented";
    EXPECT_EQ(Content("abc.txt"), "<missing>");
}

// A member of a deselected pack is decoded without output: the solid member
// behind it, whose matches reach into its bytes, must still verify.
TEST_F(ExtractRulesTest, SkippedMembersKeepTheSolidStreamInStep) {
    std::string german = "Deutsche Hilfe: die Datei mit allen Seiten der Hilfe, Seite um Seite. ";
    for (int i = 0; i < 4; ++i) german += german;
    std::vector<MemberRecipe> members = SolidMembers(
        {{"QXTV.EXE", "the program"}, {"QXTV_DE.HLP", german}, {"LATER.TXT", german + "and a tail"}});
    LanguageTable[0].selectionCount = 0;
    EXPECT_EQ(Install(archtest::BuildArchive(members)), kExtractOk) << transcript_;
    EXPECT_EQ(Content("QXTV_DE.HLP"), "<missing>");
    EXPECT_EQ(Content("LATER.TXT"), german + "and a tail");
}

// Members larger than the 1 MiB window, solid, installed through the whole
// path: the window wraps many times and every flush must come before a match
// overwrites bytes not yet written.
TEST_F(ExtractRulesTest, SolidMembersLargerThanTheWindow) {
    std::string text;
    uint32_t state = 12345;
    while (text.size() < 2600000) {
        state = state * 1103515245u + 12345u;
        // Runs of up to 400 repeated bytes give matches of the longest length.
        size_t run = (state >> 16) % 400;
        text.append(run, static_cast<char>('a' + (state >> 8) % 26));
        text += std::to_string(state);
    }
    std::string second = text.substr(1000000, 1500000) + "tail";
    std::vector<MemberRecipe> members = SolidMembers({{"BIG1.DAT", text}, {"BIG2.DAT", second}});
    EXPECT_EQ(Install(archtest::BuildArchive(members)), kExtractOk) << transcript_;
    EXPECT_TRUE(Content("BIG1.DAT") == text);
    EXPECT_TRUE(Content("BIG2.DAT") == second);
}

// The checksum runs over the bytes written, not over those offered: a sink
// that takes nothing leaves the checksum at its seed.
TEST_F(ExtractRulesTest, ChecksumCoversOnlyTheBytesWritten) {
    ExtractionContext* ctx = CreateRun(nullptr);
    ASSERT_NE(ctx, nullptr);
    std::string path = JoinPath(dir_, "readonly-stream.bin");
    ASSERT_TRUE(archtest::WriteWholeFile(path, archtest::BytesOf("existing")));
    FILE* refusing = fopen(archtest::NativePath(path).c_str(), "rb");  // writes fail
    ASSERT_NE(refusing, nullptr);
    ctx->formatGeneration = kGenerationRar;
    ctx->outputStream = refusing;
    ctx->dataChecksum = 0xFFFFFFFFu;
    const uint8_t data[] = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(WriteUnpackedData(ctx, data, sizeof data), 0u);
    EXPECT_EQ(ctx->dataChecksum, 0xFFFFFFFFu);
    fclose(refusing);
    FreeRun(ctx);
}

// Time first, then attributes: once the read-only attribute is set the time
// can no longer be written (Windows opens the file for writing to set it).
TEST_F(ExtractRulesTest, ReadOnlyMemberKeepsItsTime) {
    MemberRecipe m = StoredMember("ro.txt", "read-only");
    m.attr = 0x21;
    m.ftime = archtest::DosDateTime(2001, 2, 3, 4, 5, 6);
    EXPECT_EQ(Install(archtest::BuildArchive({m})), kExtractOk);
    namespace fs = std::filesystem;
    fs::perms p = fs::status(archtest::NativePath(Dest("ro.txt"))).permissions();
    EXPECT_EQ(p & fs::perms::owner_write, fs::perms::none);
    struct tm t = {};
    t.tm_year = 101;
    t.tm_mon = 1;
    t.tm_mday = 3;
    t.tm_hour = 4;
    t.tm_min = 5;
    t.tm_sec = 6;
    t.tm_isdst = -1;
    auto written = fs::last_write_time(archtest::NativePath(Dest("ro.txt")));
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::file_clock::to_sys(written).time_since_epoch())
                       .count();
    int64_t expected = static_cast<int64_t>(mktime(&t));
#ifdef _WIN32
    EXPECT_LE(std::llabs(seconds - expected), 3600) << "within the daylight-saving hour";
#else
    EXPECT_EQ(seconds, expected);
#endif
}

// No decryption exists: an encrypted member's data is taken as it is stored
// and fails against the checksum of its plain text.
TEST_F(ExtractRulesTest, EncryptedMemberFailsItsChecksum) {
    MemberRecipe m = StoredMember("secret.txt", "\x8f\x13\xa2 ciphertext bytes");
    m.flags = 0x8004;
    m.overrideCrc = true;
    m.fileCrc = archtest::ReferenceCrc32(archtest::BytesOf("the plain text"));
    EXPECT_EQ(Install(archtest::BuildArchive({m, StoredMember("after.txt", "a")})), kExtractBadChecksum);
    EXPECT_EQ(Content("secret.txt"), "<missing>");
    EXPECT_EQ(Content("after.txt"), "<missing>");
    EXPECT_NE(transcript_.find("error: secret.txt\n"), std::string::npos) << transcript_;
}

// Every heap block of a run failing in turn becomes its result code, never a
// crash or a success: the context (1), the locate buffer of an archive
// inside an executable (no archive: 2), the window (9) and a stored member's
// chunk buffer (-1, which the member's failed checksum then replaces by 3,
// as nothing of it could be copied; an empty member verifies and keeps -1).
TEST_F(ExtractRulesTest, AllocationFailuresBecomeResultCodes) {
    struct Case {
        const char* content;
        int32_t allowed;  // allocations that succeed before the failing one
        int result;
        const char* installed;
    };
    // The order of a run: context, locate buffer, (the check needs nothing
    // more), window, the stored member's chunk buffer.
    const Case cases[] = {
        {"a", 0, kExtractFailed, "<missing>"},   {"a", 1, kExtractNoArchive, "<missing>"},
        {"a", 2, kExtractNoWindow, "<missing>"}, {"a", 3, kExtractBadChecksum, "<missing>"},
        {"", 3, kExtractNoChunkBuffer, ""},      {"a", 4, kExtractOk, "a"},
    };
    for (const Case& c : cases) {
        Bytes setup = archtest::ExecutablePrefix(3000);
        Bytes archive = archtest::BuildArchive({StoredMember("a.txt", c.content)});
        setup.insert(setup.end(), archive.begin(), archive.end());
        OsLimitAllocations(c.allowed);
        EXPECT_EQ(Install(setup), c.result) << c.allowed << " allocations allowed";
        OsLimitAllocations(-1);
        EXPECT_EQ(Content("a.txt"), c.installed) << c.allowed;
        Clear();
    }
}

}  // namespace
