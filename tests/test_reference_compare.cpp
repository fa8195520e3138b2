// The fast decoder against the plain reference decoder: on valid streams, on
// the real fixture members and on damaged variants of both, the two must write
// the same bytes and leave the same decoder state behind, member after member.
// Both are the sources of unpack/, compiled with the fast and with the plain
// primitives (unpack/primitives.h), so any difference comes from those.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/reader.h"
#include "archive/run.h"
#include "archive/stream.h"
#include "pack/pack_stream.h"
#include "reference/reference_decoder.h"
#include "support/temp_dir.h"
#include "unpack/lz.h"

namespace {

struct Member {
    std::vector<uint8_t> packed;
    int32_t unpackedSize;
    uint32_t solid;
};

// One decoder with its own context, window and output file.
struct Run {
    ExtractionContext* ctx;
    uint8_t* window;
};

Run NewRun() {
    Run r;
    r.ctx = CreateRun(nullptr);
    r.window = static_cast<uint8_t*>(calloc(kWindowSize, 1));
    r.ctx->formatGeneration = kGenerationRar;
    return r;
}

void ReleaseRun(Run* r) {
    FreeRun(r->ctx);
    free(r->window);
}

std::vector<uint8_t> ReadBack(FILE* f) {
    std::vector<uint8_t> bytes;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    bytes.resize(static_cast<size_t>(size));
    if (size > 0) {
        EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    return bytes;
}

// Decodes one member with one decoder; returns what it wrote.
std::vector<uint8_t> DecodeMember(Run* r, const Member& m, bool fast) {
    FILE* in = tmpfile();
    FILE* out = tmpfile();
    EXPECT_NE(in, nullptr);
    EXPECT_NE(out, nullptr);
    if (!m.packed.empty()) fwrite(m.packed.data(), 1, m.packed.size(), in);
    fseek(in, 0, SEEK_SET);
    ExtractionContext* ctx = r->ctx;
    ctx->inputStream = in;
    ctx->outputStream = out;
    ctx->packedLeft = static_cast<int32_t>(m.packed.size());
    ctx->unpackedLeft = m.unpackedSize;
    ctx->skipMode = 0;
    ctx->dataChecksum = kCrc32Seed;
    if (fast)
        UnpackMember(ctx, r->window, m.solid);
    else
        reference::UnpackMember(ctx, r->window, m.solid);
    std::vector<uint8_t> bytes = ReadBack(out);
    fclose(in);
    fclose(out);
    return bytes;
}

// Everything a member leaves for the next one, and what shows its progress.
void ExpectSameState(const ExtractionContext* a, const ExtractionContext* b, const uint8_t* wa,
                     const uint8_t* wb, const std::string& where) {
    const DecoderState& x = a->decoder;
    const DecoderState& y = b->decoder;
    EXPECT_EQ(x.writePos, y.writePos) << where;
    EXPECT_EQ(x.flushedPos, y.flushedPos) << where;
    EXPECT_EQ(x.lastPeek, y.lastPeek) << where;
    EXPECT_EQ(x.lastSymbol, y.lastSymbol) << where;
    EXPECT_EQ(x.inputPos, y.inputPos) << where;
    EXPECT_EQ(x.inputBit, y.inputBit) << where;
    EXPECT_EQ(x.inputValid, y.inputValid) << where;
    EXPECT_EQ(x.previousMatchDistance, y.previousMatchDistance) << where;
    EXPECT_EQ(x.previousMatchLength, y.previousMatchLength) << where;
    EXPECT_EQ(x.matchLength, y.matchLength) << where;
    EXPECT_EQ(x.matchDistance, y.matchDistance) << where;
    EXPECT_EQ(0, memcmp(x.recentDistances, y.recentDistances, sizeof x.recentDistances)) << where;
    EXPECT_EQ(x.recentCount, y.recentCount) << where;
    EXPECT_EQ(x.audioFlag, y.audioFlag) << where;
    EXPECT_EQ(x.channelCount, y.channelCount) << where;
    EXPECT_EQ(0, memcmp(x.previousLengths, y.previousLengths, kSavedLengthCount)) << where;
    EXPECT_EQ(a->unpackedLeft, b->unpackedLeft) << where;
    EXPECT_EQ(a->dataChecksum, b->dataChecksum) << where;
    EXPECT_EQ(0, memcmp(wa, wb, kWindowSize)) << where;
}

// Runs a chain of members through both decoders side by side.
void CompareChainOnce(const std::vector<Member>& members, const std::string& name) {
    Run fast = NewRun();
    Run plain = NewRun();
    for (size_t i = 0; i < members.size(); i++) {
        std::string where = name + " member " + std::to_string(i);
        std::vector<uint8_t> a = DecodeMember(&fast, members[i], true);
        std::vector<uint8_t> b = DecodeMember(&plain, members[i], false);
        ASSERT_EQ(a.size(), b.size()) << where;
        EXPECT_TRUE(a == b) << where;
        ExpectSameState(fast.ctx, plain.ctx, fast.window, plain.window, where);
        if (::testing::Test::HasFailure()) break;
    }
    ReleaseRun(&fast);
    ReleaseRun(&plain);
}

// The same with every form of the product decoder's fast step loop (the
// portable one, the BMI2 one where the CPU has it) and with the fast loop off,
// so that the careful steps alone are compared too.
void CompareChain(const std::vector<Member>& members, const std::string& name) {
    for (int form : {kFastLoopPortable, kFastLoopBmi2, kFastLoopOff}) {
        if (ChooseFastLoop(form) != form) continue;
        CompareChainOnce(members, name + " (fast loop " + std::to_string(form) + ")");
        if (::testing::Test::HasFailure()) break;
    }
    ChooseFastLoop(kFastLoopAuto);
}

// Data with matches at every range: text-like runs, repeats near and far,
// and noise.
std::vector<uint8_t> MixedData(std::mt19937& rng, size_t size) {
    static const char* const kWords[] = {"tavrin ", "window ", "folder ", "archive ",   "setup ",
                                         "\r\n",    "QX ",     "member ", "0123456789 "};
    std::vector<uint8_t> data;
    while (data.size() < size) {
        uint32_t kind = rng() % 10;
        if (kind < 5) {
            const char* w = kWords[rng() % 9];
            data.insert(data.end(), w, w + strlen(w));
        } else if (kind < 8 && data.size() > 16) {
            size_t back = 1 + rng() % (data.size() < 300000 ? data.size() : 300000);
            size_t len = 2 + rng() % 300;
            for (size_t i = 0; i < len; i++) data.push_back(data[data.size() - back]);
        } else {
            for (int i = 0; i < 40; i++) data.push_back(static_cast<uint8_t>(rng()));
        }
    }
    data.resize(size);
    return data;
}

// Packs files as one solid stream at a level.
std::vector<Member> PackSolid(const std::vector<std::vector<uint8_t>>& files, int level) {
    pack::PackStream* s = new pack::PackStream();
    pack::InitPackStream(s, level);
    pack::StartStream(s);
    std::vector<Member> members;
    for (const auto& f : files) {
        pack::AddMemberData(s, f.data(), f.size());
        pack::EndMember(s);
    }
    pack::FinishStream(s);
    std::vector<uint8_t> packed;
    for (size_t i = 0; pack::TakeMember(s, &packed); i++) {
        members.push_back({packed, static_cast<int32_t>(files[i].size()), i == 0 ? 0u : 1u});
    }
    delete s;
    EXPECT_EQ(members.size(), files.size());
    return members;
}

std::vector<Member> ValidChain(uint32_t seed, int level) {
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> files;
    size_t count = 1 + rng() % 4;
    for (size_t i = 0; i < count; i++) files.push_back(MixedData(rng, 1000 + rng() % 700000));
    return PackSolid(files, level);
}

// A copy with some bits flipped, bytes replaced, or the data cut short.
std::vector<Member> Damage(std::vector<Member> members, std::mt19937& rng) {
    for (Member& m : members) {
        if (m.packed.empty()) continue;
        switch (rng() % 3) {
            case 0:
                for (int i = 0; i < 4; i++) m.packed[rng() % m.packed.size()] ^= 1u << (rng() % 8);
                break;
            case 1:
                for (int i = 0; i < 16; i++) m.packed[rng() % m.packed.size()] = static_cast<uint8_t>(rng());
                break;
            default:
                m.packed.resize(rng() % m.packed.size());
                break;
        }
    }
    return members;
}

TEST(ReferenceCompare, ValidStreamsAtEveryLevel) {
    for (int level = pack::kMinLevel; level <= pack::kMaxLevel; level++) {
        CompareChain(ValidChain(100 + static_cast<uint32_t>(level), level), "level " + std::to_string(level));
    }
}

TEST(ReferenceCompare, DamagedStreams) {
    std::mt19937 rng(7);
    std::vector<Member> base = ValidChain(5, 3);
    for (int round = 0; round < 24; round++) {
        CompareChain(Damage(base, rng), "damaged round " + std::to_string(round));
    }
}

TEST(ReferenceCompare, RandomBytesAsMembers) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; round++) {
        std::vector<Member> members;
        for (int i = 0; i < 3; i++) {
            Member m;
            m.packed.resize(rng() % 20000);
            for (uint8_t& b : m.packed) b = static_cast<uint8_t>(rng());
            m.unpackedSize = static_cast<int32_t>(rng() % 300000);
            m.solid = i == 0 ? 0u : rng() % 2;
            members.push_back(m);
        }
        CompareChain(members, "random round " + std::to_string(round));
    }
}

// The compressed members of the real archives, intact and damaged.
std::vector<Member> FixtureMembers(const std::string& path) {
    std::vector<Member> members;
    ExtractionContext* ctx = CreateRun(path.c_str());
    if (OpenRun(ctx) != kArchiveNone) {
        while (NextMember(ctx)) {
            const FileHeader& f = ctx->fileHeader;
            if (f.METHOD != kMethodStored && f.UNP_VER >= kFirstDecodedVersion &&
                f.UNP_VER <= kMaxUnpackVersion && (f.ATTR & kAttrDirectory) == 0) {
                Member m;
                m.packed.resize(f.PACK_SIZE);
                SeekStream(ctx->archiveStream, ctx->nextBlock - static_cast<int32_t>(f.PACK_SIZE),
                           kSeekFromStart);
                m.packed.resize(ReadBytes(ctx->archiveStream, m.packed.data(), f.PACK_SIZE));
                m.unpackedSize = static_cast<int32_t>(f.UNP_SIZE);
                m.solid = 0;
                members.push_back(m);
            }
            SeekStream(ctx->archiveStream, ctx->nextBlock, kSeekFromStart);
        }
    }
    FreeRun(ctx);
    return members;
}

TEST(ReferenceCompare, FixtureMembersIntactAndDamaged) {
    std::string dir = archtest::FixtureFolder();
    if (dir.empty()) GTEST_SKIP() << "fixture folder " << TAVRIN_FIXTURE_DIR << " is absent";
    std::mt19937 rng(3);
    int seen = 0;
    for (const char* name : {"mixed-v20.rar", "wave-v20.rar", "unix-host-v20.rar"}) {
        std::vector<Member> members = FixtureMembers(archtest::JoinPath(dir, name));
        for (const Member& m : members) {
            CompareChain({m}, name);
            for (int round = 0; round < 6; round++) CompareChain(Damage({m}, rng), name);
            seen++;
        }
    }
    EXPECT_EQ(seen, 5);  // three of mixed-v20, one of wave-v20, one of unix-host-v20
}

}  // namespace
