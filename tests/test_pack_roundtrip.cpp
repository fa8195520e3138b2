// Whole archives written by the packer and decoded in process by the setup's
// own reader and decoder: every kind of content, every level, solid and not,
// and randomised file sets from a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/context.h"
#include "archive/extract.h"
#include "pack/archive_pack.h"
#include "pack/tree_scan.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Tally {
    int verified = 0;
    int failed = 0;
    std::vector<std::string> names;
    std::vector<uint32_t> sizes;
};

void Count(void* user, const ExtractionContext* ctx, int result) {
    auto* t = static_cast<Tally*>(user);
    (result == kExtractOk ? t->verified : t->failed)++;
    t->names.push_back(ctx->memberName);
    t->sizes.push_back(ctx->fileHeader.UNP_SIZE);
}

Bytes Text(std::mt19937* rng, size_t size) {
    static const char* kWords[] = {"install", "folder", "archive",  "window", "the", "and",
                                   "QX",      "Tavrin", "language", "setup",  "of",  "member"};
    std::string s;
    while (s.size() < size) {
        s += kWords[(*rng)() % 12];
        s += ((*rng)() % 9 == 0) ? ".\n" : " ";
    }
    return Bytes(s.begin(), s.begin() + static_cast<long>(size));
}

Bytes Random(std::mt19937* rng, size_t size) {
    Bytes b(size);
    for (auto& x : b) x = static_cast<uint8_t>((*rng)());
    return b;
}

// Records of code-like bytes, with zero padding and repeats of earlier spans.
Bytes ExecutableLike(std::mt19937* rng, size_t size) {
    Bytes b = {'M', 'Z'};
    while (b.size() < size) {
        switch ((*rng)() % 4) {
            case 0:
                b.insert(b.end(), 4 + (*rng)() % 60, 0);
                break;
            case 1: {
                uint32_t v = (*rng)();
                b.push_back(0xE8);
                for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
                break;
            }
            case 2:
                if (b.size() > 300) {
                    size_t start = (*rng)() % (b.size() - 200);
                    Bytes span(b.begin() + static_cast<long>(start),
                               b.begin() + static_cast<long>(start + 8 + (*rng)() % 190));
                    b.insert(b.end(), span.begin(), span.end());
                }
                break;
            default:
                for (int i = 0, n = 1 + static_cast<int>((*rng)() % 11); i < n; i++)
                    b.push_back(static_cast<uint8_t>((*rng)()));
        }
    }
    b.resize(size);
    return b;
}

// Bytes whose frequencies follow the Fibonacci numbers: an unlimited Huffman
// code for them would need more than 15 bits.
Bytes Skewed(std::mt19937* rng, size_t size) {
    std::vector<uint32_t> weights = {1, 1};
    while (weights.size() < 26) weights.push_back(weights[weights.size() - 1] + weights[weights.size() - 2]);
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    Bytes b(size);
    for (auto& x : b) x = static_cast<uint8_t>('A' + pick(*rng));
    return b;
}

class PackRoundTrip : public archtest::TempFolderTest {
protected:
    std::string Src() { return archtest::JoinPath(dir_, "src"); }

    void AddFile(const std::string& relative, const Bytes& data) {
        std::string path = archtest::JoinPath(Src(), relative);
        std::string native = archtest::NativePath(path);
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(native).parent_path(), ec);
        ASSERT_TRUE(archtest::WriteWholeFile(native, data)) << native;
        files_.push_back({relative, data});
    }

    // Packs src and decodes the archive; every file must verify, in order.
    void PackAndVerify(int level, bool solid) {
        SCOPED_TRACE("level " + std::to_string(level) + (solid ? " solid" : " not solid"));
        pack::TreeListing listing;
        std::string error;
        pack::ScanReport report;
        ASSERT_TRUE(pack::ScanTree(archtest::NativePath(Src()), {}, &listing, &report))
            << (report.problems.empty() ? "" : report.problems[0]);
        std::string archive = archtest::NativePath(archtest::JoinPath(dir_, "out.rar"));
        FILE* out = std::fopen(archive.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        bool ok = pack::WriteArchive(out, listing, {level, solid}, nullptr, nullptr, &error);
        std::fclose(out);
        ASSERT_TRUE(ok) << error;
        Tally tally;
        EXPECT_EQ(TestArchive(archive.c_str(), Count, &tally), kExtractOk);
        EXPECT_EQ(tally.failed, 0);
        EXPECT_EQ(tally.verified, static_cast<int>(listing.files.size() + listing.folders.size()));
        EXPECT_EQ(listing.files.size(), files_.size());
        for (const auto& f : files_) {
            auto it = std::find(tally.names.begin(), tally.names.end(), f.first);
            ASSERT_NE(it, tally.names.end()) << f.first;
            EXPECT_EQ(tally.sizes[static_cast<size_t>(it - tally.names.begin())], f.second.size());
        }
    }

    std::vector<std::pair<std::string, Bytes>> files_;
};

struct ContentCase {
    const char* name;
    Bytes (*make)(std::mt19937*);
};

const ContentCase kContents[] = {
    {"empty", [](std::mt19937*) { return Bytes(); }},
    {"one byte", [](std::mt19937*) { return Bytes{0x41}; }},
    {"incompressible", [](std::mt19937* r) { return Random(r, 40000); }},
    {"long runs",
     [](std::mt19937*) {
         Bytes b(78000, 0);
         for (size_t i = 70000; i < 75000; i++) b[i] = 0xFF;
         for (size_t i = 75000; i < b.size(); i++) b[i] = static_cast<uint8_t>("xy"[i % 2]);
         return b;
     }},
    {"text", [](std::mt19937* r) { return Text(r, 60000); }},
    {"executable-like", [](std::mt19937* r) { return ExecutableLike(r, 90000); }},
    {"skewed", [](std::mt19937* r) { return Skewed(r, 50000); }},
};

TEST_F(PackRoundTrip, EveryContentAtEveryLevelSolidAndNot) {
    std::mt19937 rng(7);
    for (const ContentCase& c : kContents) AddFile(std::string("f_") + c.name, c.make(&rng));
    for (int level = 0; level <= 5; level++) {
        PackAndVerify(level, true);
        PackAndVerify(level, false);
    }
}

// More than the 1 MiB window: the second copy of a block lies more than a
// window behind its first, and positions wrap around the window.
TEST_F(PackRoundTrip, FilesLargerThanTheWindow) {
    std::mt19937 rng(11);
    Bytes block = Text(&rng, 40000);
    Bytes data = block;
    Bytes middle = ExecutableLike(&rng, 1100000);
    data.insert(data.end(), middle.begin(), middle.end());
    data.insert(data.end(), block.begin(), block.end());
    AddFile("large.bin", data);
    AddFile("after.txt", block);
    for (int level : {1, 3, 4}) PackAndVerify(level, true);
    PackAndVerify(2, false);
}

TEST_F(PackRoundTrip, HundredsOfSmallFilesInOneSolidStream) {
    std::mt19937 rng(3);
    for (int i = 0; i < 300; i++) {
        Bytes b = Text(&rng, 20 + rng() % 400);
        if (i % 37 == 0) b.clear();  // empty files between others
        char name[64];
        std::snprintf(name, sizeof name, "d%d\\file%d.ini", i % 7, i);
        AddFile(name, b);
    }
    for (int level : {1, 3, 5}) PackAndVerify(level, true);
}

// Small members of the same kinds of content follow each other: at the
// optimal levels a member shorter than a few KiB is parsed once and joins
// the open block without a plan of its own, and the match history and prices
// it leaves are what the next member starts from.
TEST_F(PackRoundTrip, SmallMembersFollowEachOtherInOneSolidStream) {
    std::mt19937 rng(11);
    for (int i = 0; i < 240; i++) {
        size_t size = 300 + rng() % 7000;
        Bytes b;
        switch (i % 3) {
            case 0:
                b = ExecutableLike(&rng, size);
                break;
            case 1:
                b = Text(&rng, size);
                break;
            default:
                // Fixed-width records: the same few distances again and again.
                for (uint32_t r = 0; b.size() < size; r++) {
                    char line[32];
                    std::snprintf(line, sizeof line, "%06u;%04u;%c\n", r * 7 + i, r % 13, 'a' + i % 26);
                    b.insert(b.end(), line, line + std::strlen(line));
                }
                b.resize(size);
        }
        char name[64];
        std::snprintf(name, sizeof name, "m%03d.dat", i);
        AddFile(name, b);
    }
    for (int level : {4, 5}) PackAndVerify(level, true);
}

// Random trees from a fixed seed: sizes, contents, folders and levels vary.
TEST_F(PackRoundTrip, RandomisedFileSets) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 4; round++) {
        archtest::RemoveTempFolder(archtest::NativePath(Src()));
        files_.clear();
        int count = 1 + static_cast<int>(rng() % 25);
        for (int i = 0; i < count; i++) {
            size_t size = rng() % 4 == 0 ? rng() % 5 : rng() % 30000;
            Bytes b;
            switch (rng() % 4) {
                case 0:
                    b = Text(&rng, size);
                    break;
                case 1:
                    b = Random(&rng, size);
                    break;
                case 2:
                    b = ExecutableLike(&rng, size);
                    break;
                default:
                    b = Skewed(&rng, size);
                    break;
            }
            char name[64];
            std::snprintf(name, sizeof name, "r%u\\n%d", static_cast<unsigned>(rng() % 3), i);
            AddFile(name, b);
        }
        PackAndVerify(1 + static_cast<int>(rng() % 5), rng() % 3 != 0);
    }
}

}  // namespace
