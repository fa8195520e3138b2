// Damaged and hostile input that the fuzz targets in fuzz/ exercise, pinned
// down as fixed cases: sizes at the edges of the 32-bit fields, names of no
// length and of the largest length, main headers that claim too little,
// nested sub-blocks, markers with nothing behind them, run symbols at the end
// of a code-length list and audio headers inside LZ data. Every case must end,
// must stay inside its buffers (the sanitizer build checks that) and must
// give the outcome stated here, in test mode and in install mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/context.h"
#include "archive/extract.h"
#include "setup/product.h"
#include "support/archive_builder.h"
#include "support/bit_writer.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"
#include "unpack/tables.h"

namespace {

using archtest::Bytes;
using archtest::MemberRecipe;
using archtest::StoredMember;

// Offsets inside a plain archive built here: marker (7) and main header (13)
// come first, so the first block starts at 20.
constexpr size_t kFirstBlock = 20;

void Patch16(Bytes* b, size_t at, uint16_t value) {
    (*b)[at] = static_cast<uint8_t>(value);
    (*b)[at + 1] = static_cast<uint8_t>(value >> 8);
}

Bytes ArchiveStart(uint16_t mainHeadSize = 13) {
    Bytes out;
    archtest::AppendMarker(&out);
    archtest::AppendMainHeader(&out, 0, mainHeadSize);
    return out;
}

// A sub-block whose data is the given bytes: whatever they hold, the walk
// must step over them as a whole.
void AppendSubBlockAround(Bytes* out, const Bytes& inner) {
    archtest::AppendBlock(out, 0x77, 0x8000, 14, static_cast<uint32_t>(inner.size()));
    std::copy(inner.begin(), inner.end(), out->end() - static_cast<std::ptrdiff_t>(inner.size()));
}

// A compressed member of version 20 with the given packed bytes and a
// checksum that no decoding of them can match by chance here.
MemberRecipe CompressedWith(const std::string& name, const Bytes& packed, uint32_t unpSize) {
    MemberRecipe m;
    m.name = name;
    m.data = archtest::BytesOf("content that the packed bytes do not hold");
    m.usePacked = true;
    m.packed = packed;
    m.method = 0x35;
    m.overrideUnpSize = true;
    m.unpSize = unpSize;
    return m;
}

struct Report {
    std::string name;
    int verdict;
    uint64_t unpacked;
};

void CollectReport(void* user, const ExtractionContext* ctx, int result) {
    static_cast<std::vector<Report>*>(user)->push_back({ctx->memberName, result, ctx->unpackedCount});
}

// One damaged file and what both kinds of run make of it.
struct DamageCase {
    const char* label;
    std::function<Bytes()> build;
    int testResult;
    std::vector<std::pair<std::string, int>> verdicts;  // test mode: name and verdict, in order
    int installResult;
    std::vector<std::pair<std::string, std::string>> installed;  // every file made, with content
};

// Ten bytes of packed data: what any decoder makes of them fails the checksum.
const Bytes kTenBytes = {0x9C, 0x01, 0xF0, 0x33, 0x0F, 0xAA, 0x55, 0x12, 0x80, 0x7E};

// Bytes a member of UNP_SIZE 0x80000000 or more may produce from ten packed
// bytes: every step consumes at least one bit and writes at most 260 bytes.
constexpr uint64_t kTenByteOutputBound = 10 * 8 * 260 + 260;

const DamageCase kDamageCases[] = {
    {"empty file", [] { return Bytes{}; }, kExtractNoArchive, {}, kExtractNoArchive, {}},
    {"six bytes of the marker",
     [] { return Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07}; },
     kExtractNoArchive,
     {},
     kExtractNoArchive,
     {}},
    {"marker as the very last bytes of an executable",
     [] {
         Bytes b = archtest::ExecutablePrefix(4096);
         archtest::AppendMarker(&b);
         return b;
     },
     kExtractNoArchive,
     {},
     kExtractNoArchive,
     {}},
    // A main header that claims less than its own 13 bytes is damage: no
    // member is taken up.
    {"main header HEAD_SIZE 0",
     [] {
         Bytes b = ArchiveStart(0);
         archtest::AppendMember(&b, StoredMember("a.txt", "never seen"));
         archtest::AppendEndBlock(&b);
         return b;
     },
     kExtractDamaged,
     {},
     kExtractDamaged,
     {}},
    {"PACK_SIZE 0x7FFFFFF0: next block beyond the signed range",
     [] {
         MemberRecipe m = StoredMember("a.txt", "data");
         m.overridePackSize = true;
         m.packSize = 0x7FFFFFF0u;
         Bytes b = ArchiveStart();
         archtest::AppendMember(&b, m);
         return b;
     },
     kExtractDamaged,
     {},
     kExtractDamaged,
     {}},
    {"PACK_SIZE 0xFFFFFFFF: next block beyond 4 GiB",
     [] {
         MemberRecipe m = StoredMember("a.txt", "data");
         m.overridePackSize = true;
         m.packSize = 0xFFFFFFFFu;
         Bytes b = ArchiveStart();
         archtest::AppendMember(&b, m);
         return b;
     },
     kExtractDamaged,
     {},
     kExtractDamaged,
     {}},
    // Still inside the signed range, but far behind the end of the file: the
    // archive was cut, and nothing of it is installed.
    {"PACK_SIZE 0x7F000000 reaching far behind the file",
     [] {
         MemberRecipe m = StoredMember("big.txt", "hello");
         m.overridePackSize = true;
         m.packSize = 0x7F000000u;
         Bytes b = ArchiveStart();
         archtest::AppendMember(&b, m);
         archtest::AppendEndBlock(&b);
         return b;
     },
     kExtractDamaged,
     {},
     kExtractDamaged,
     {}},
    // HEAD_SIZE 65535 puts the header's end behind the end of the file.
    {"file header HEAD_SIZE 65535 in a short file",
     [] {
         Bytes b = ArchiveStart();
         archtest::AppendMember(&b, StoredMember("a.txt", "hello"));
         Patch16(&b, kFirstBlock + 5, 0xFFFF);
         return b;
     },
     kExtractDamaged,
     {},
     kExtractDamaged,
     {}},
    {"compressed UNP_SIZE 0xFFFFFFFF with ten bytes of data",
     [] {
         Bytes b = ArchiveStart();
         archtest::AppendMember(&b, CompressedWith("huge.bin", kTenBytes, 0xFFFFFFFFu));
         archtest::AppendEndBlock(&b);
         return b;
     },
     kExtractBadChecksum,
     {{"huge.bin", kExtractBadChecksum}},
     kExtractBadChecksum,
     {}},
    {"compressed UNP_SIZE 0x80000000 with ten bytes of data",
     [] {
         Bytes b = ArchiveStart();
         archtest::AppendMember(&b, CompressedWith("huge.bin", kTenBytes, 0x80000000u));
         archtest::AppendEndBlock(&b);
         return b;
     },
     kExtractBadChecksum,
     {{"huge.bin", kExtractBadChecksum}},
     kExtractBadChecksum,
     {}},
    {"compressed UNP_SIZE 0x7FFFFFFF with ten bytes of data",
     [] {
         Bytes b = ArchiveStart();
         archtest::AppendMember(&b, CompressedWith("huge.bin", kTenBytes, 0x7FFFFFFFu));
         archtest::AppendEndBlock(&b);
         return b;
     },
     kExtractBadChecksum,
     {{"huge.bin", kExtractBadChecksum}},
     kExtractBadChecksum,
     {}},
    // A first member that claims to continue a solid stream decodes with the
    // empty tables of a fresh run; it must still end.
    {"first compressed member flagged solid",
     [] {
         MemberRecipe m = CompressedWith("solid.bin", kTenBytes, 5000);
         m.flags = 0x8090;
         Bytes b = ArchiveStart();
         archtest::AppendMember(&b, m);
         archtest::AppendMember(&b, StoredMember("after.txt", "after"));
         archtest::AppendEndBlock(&b);
         return b;
     },
     kExtractBadChecksum,
     {{"solid.bin", kExtractBadChecksum}, {"after.txt", kExtractOk}},
     kExtractBadChecksum,
     {}},
    // A name of no length is refused: the member is copied without output,
    // the run goes on and ends as failed. Its read-only attribute must not
    // reach the destination folder, whose path is all that destination
    // folder + "" would name.
    {"NAME_SIZE 0 with the read-only attribute",
     [] {
         MemberRecipe nameless = StoredMember("", "x");
         nameless.attr = 0x21;
         Bytes b = ArchiveStart();
         archtest::AppendMember(&b, nameless);
         archtest::AppendMember(&b, StoredMember("after.txt", "after"));
         archtest::AppendEndBlock(&b);
         return b;
     },
     kExtractOk,
     {{"", kExtractOk}, {"after.txt", kExtractOk}},
     kExtractFailed,
     {{"after.txt", "after"}}},
    // NAME_SIZE 65535 with a 40-byte header: the name would run on into the
    // data, so the header is damaged.
    {"NAME_SIZE 65535 in a 40-byte header",
     [] {
         MemberRecipe m = StoredMember("name.txt", "hello\x01");
         m.overrideNameSize = true;
         m.nameSize = 0xFFFF;
         Bytes b = ArchiveStart();
         archtest::AppendMember(&b, m);
         b.push_back(0);  // the name read ends here
         archtest::AppendEndBlock(&b);
         return b;
     },
     kExtractDamaged,
     {},
     kExtractDamaged,
     {}},
    // Sub-blocks inside sub-blocks: the outer one is stepped over as a whole,
    // so the member hidden in it is never taken up.
    {"nested sub-blocks hiding a member",
     [] {
         Bytes hidden;
         archtest::AppendMember(&hidden, StoredMember("hidden.txt", "hidden"));
         Bytes middle;
         AppendSubBlockAround(&middle, hidden);
         Bytes b = ArchiveStart();
         archtest::AppendMember(&b, StoredMember("first.txt", "first"));
         AppendSubBlockAround(&b, middle);
         archtest::AppendMember(&b, StoredMember("last.txt", "last"));
         archtest::AppendEndBlock(&b);
         return b;
     },
     kExtractOk,
     {{"first.txt", kExtractOk}, {"last.txt", kExtractOk}},
     kExtractOk,
     {{"first.txt", "first"}, {"last.txt", "last"}}},
};

class DamagedArchive : public archtest::TempFolderTest, public ::testing::WithParamInterface<DamageCase> {
protected:
    void SetUp() override {
        archtest::TempFolderTest::SetUp();
        ResetLanguageTable();
        UiLanguage = kUiEnglish;
        dest_ = archtest::JoinPath(dir_, "dest");
        ASSERT_TRUE(std::filesystem::create_directory(archtest::NativePath(dest_)));
        archive_ = archtest::JoinPath(dir_, "setup.bin");
        ASSERT_TRUE(archtest::WriteWholeFile(archive_, GetParam().build()));
    }
    void TearDown() override {
        ResetLanguageTable();
        UiLanguage = kUiNone;
        archtest::TempFolderTest::TearDown();
    }

    std::string dest_;
    std::string archive_;
};

TEST_P(DamagedArchive, TestModeOutcome) {
    const DamageCase& c = GetParam();
    std::vector<Report> reports;
    ::testing::internal::CaptureStderr();
    int result = TestArchive(archive_.c_str(), CollectReport, &reports);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.testResult);
    ASSERT_EQ(reports.size(), c.verdicts.size());
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].name, c.verdicts[i].first) << "member " << i;
        EXPECT_EQ(reports[i].verdict, c.verdicts[i].second) << "member " << i;
        EXPECT_LE(reports[i].unpacked, kTenByteOutputBound) << "member " << i;
    }
}

TEST_P(DamagedArchive, InstallModeOutcome) {
    const DamageCase& c = GetParam();
    char dest[kMaxPath + 1];
    ASSERT_LT(dest_.size(), sizeof(dest) - 1);
    strcpy(dest, dest_.c_str());
    std::string transcript;
    ExtractionHooks hooks = archtest::RecordingHooks(&transcript);
    int result = InstallArchive(&hooks, archive_.c_str(), dest);
    EXPECT_EQ(result, c.installResult);

    std::vector<std::pair<std::string, std::string>> made;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(archtest::NativePath(dest_))) {
        Bytes content;
        if (entry.is_regular_file()) archtest::ReadWholeFile(entry.path().string(), &content);
        made.push_back({entry.path().filename().string(), std::string(content.begin(), content.end())});
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, c.installed);

    // Nothing a member carries may change the destination folder itself.
    struct stat info;
    ASSERT_EQ(stat(archtest::NativePath(dest_).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_NE(info.st_mode & 0200, 0u) << "the destination folder stays writable";
}

std::string CaseName(const ::testing::TestParamInfo<DamageCase>& info) {
    std::string name;
    for (const char* p = info.param.label; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedArchive, ::testing::ValuesIn(kDamageCases), CaseName);

// --- Decoder-level cases ---------------------------------------------------

using tavtest::BitWriter;
using tavtest::CanonicalCode;
using tavtest::DecoderHarness;
using tavtest::LengthItem;
using tavtest::LzEncoder;
using tavtest::TableHeader;

// A run symbol at the end of an LZ list with keep bit 1: the run is cut at
// entry 373, so the saved lengths of the longer audio list (374..1027) keep
// their values, and the header ends right behind the run's extra bits.
struct RunAtEnd {
    uint8_t symbol;
    uint8_t extra;
    uint32_t at;  // list index where the run starts
};

const RunAtEnd kRunsAtEnd[] = {
    {16, 3, 372}, {16, 3, 373},   {16, 0, 373},   {17, 7, 372}, {17, 7, 373},
    {17, 0, 373}, {18, 127, 372}, {18, 127, 373}, {18, 0, 373},
};

class RunSymbolAtListEnd : public ::testing::TestWithParam<RunAtEnd> {};

TEST_P(RunSymbolAtListEnd, IsCutAtTheListEndAndLeavesLaterSavedLengths) {
    const RunAtEnd r = GetParam();
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    std::memset(d.previousLengths, 3, sizeof d.previousLengths);
    // Delta 2 on saved 3 gives 5 for every entry in front of the run.
    std::vector<LengthItem> items(r.at, LengthItem{2, 0});
    items.push_back({r.symbol, r.extra});
    TableHeader header;
    header.keep = true;
    header.items = items;
    BitWriter w;
    WriteTableHeader(w, header);
    const size_t headerBits = w.BitCount();
    w.Put(0xFFFF, 16);  // bits behind the header that must stay unread
    w.PadToByte();

    DecoderState& state = h.ctx()->decoder;
    std::memcpy(state.input, w.Bytes().data(), w.Bytes().size());
    state.inputPos = 0;
    state.inputBit = 0;
    state.inputValid = static_cast<uint32_t>(w.Bytes().size());
    ReadCodeTables(h.ctx());

    EXPECT_EQ(state.inputPos * 8 + state.inputBit, headerBits);
    const uint8_t runValue = r.symbol == 16 ? 5 : 0;
    for (uint32_t i = 0; i < 1028; ++i) {
        uint8_t expected = i < r.at ? 5 : (i < 374 ? runValue : 3);
        ASSERT_EQ(state.previousLengths[i], expected) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, RunSymbolAtListEnd, ::testing::ValuesIn(kRunsAtEnd));

// An audio header with four channels in the middle of an LZ member: the step
// loop has no audio decoding, so the data behind it is read with the LZ tables
// the last LZ header left, and the member still ends with the right bytes.
TEST(AudioHeaderInLzData, FourChannelsThenLzDataDecodesWithTheLzTables) {
    DecoderHarness h;
    LzEncoder enc;
    enc.Header(tavtest::FullLzLengths(7), false);
    enc.Literals("before the audio header ");
    enc.NewMatch(6, 7);
    enc.MainCode().Put(enc.Writer(), tavtest::kSymNewTables);
    TableHeader audio;
    audio.audio = true;
    audio.channels = 4;
    std::vector<uint8_t> channelLengths(1028, 0);
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t s = 0; s < 257; ++s)
            channelLengths[c * 257 + s] = static_cast<uint8_t>(1 + (s + c) % 9);
    }
    audio.items = tavtest::PlanLengthItems(channelLengths, std::vector<uint8_t>(1028, 0), true);
    WriteTableHeader(enc.Writer(), audio);
    enc.Literals("and after it");
    enc.Repeat();
    const LzEncoder::Member m = enc.FinishMember();
    const std::vector<uint8_t> got = h.Unpack(m.packed, static_cast<int32_t>(m.unpackedSize), 0);
    EXPECT_EQ(got, enc.Output());
    EXPECT_EQ(h.ctx()->unpackedLeft, -1);
    EXPECT_EQ(h.ctx()->decoder.channelCount, 4);
    EXPECT_NE(h.ctx()->decoder.audioFlag, 0u);
}

// The same four-channel header as the very first header of a member: the LZ
// tables of a fresh run are empty, every step decodes the literal 0 from 15
// bits, and the member ends once the delivered bytes are used up.
TEST(AudioHeaderInLzData, FourChannelHeaderFirstEndsAfterTheDeliveredBytes) {
    DecoderHarness h;
    TableHeader audio;
    audio.audio = true;
    audio.channels = 4;
    audio.items =
        tavtest::PlanLengthItems(std::vector<uint8_t>(1028, 4), std::vector<uint8_t>(1028, 0), true);
    BitWriter w;
    WriteTableHeader(w, audio);
    for (int i = 0; i < 64; ++i) w.Put(0x5A, 8);
    w.PadToByte();
    const std::vector<uint8_t> got = h.Unpack(w.Bytes(), 1 << 20, 0);
    // Each step takes 15 bits, and only the step that starts before the end of
    // the delivered bits may run past it.
    EXPECT_LE(got.size(), w.BitCount() / 15 + 1);
    EXPECT_GT(got.size(), 0u);
    for (uint8_t b : got) ASSERT_EQ(b, 0);
    EXPECT_GE(h.ctx()->unpackedLeft, 0) << "the member ended by its input, not by its size";
}

}  // namespace
