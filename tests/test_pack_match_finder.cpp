// The packer's match finder, both indexes, against a brute-force search of
// the same data: every reported match is real and as long as it goes at its
// distance, lengths only increase, and with an unbounded search the longest
// match and the nearest distance of every length are found. The data arrives
// in members, as in a solid stream, and the window slides over long inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pack/format_tables.h"
#include "pack/match_finder.h"

namespace {

using pack::MatchCandidate;
using pack::MatchFinder;

std::vector<uint8_t> FourLetters(size_t n, std::mt19937* rng) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = "ACGT"[(*rng)() % 4];
    return v;
}

// A period of 13 bytes with one byte in fifty changed: long matches, many
// ties between distances, and runs that end at random places.
std::vector<uint8_t> Periodic(size_t n, std::mt19937* rng) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (*rng)() % 50 == 0 ? static_cast<uint8_t>((*rng)()) : "periodic-run!"[i % 13];
    return v;
}

std::vector<uint8_t> Words(size_t n, std::mt19937* rng) {
    static const char* const kWords[] = {"the ",    "then ", "there ", "setup ",   "set ",
                                         "folder ", "fold ", "files ", "file\r\n", "install ",
                                         "in ",     "a ",    "an ",    "and "};
    std::vector<uint8_t> v;
    while (v.size() < n) {
        const char* w = kWords[(*rng)() % (sizeof kWords / sizeof kWords[0])];
        v.insert(v.end(), w, w + std::char_traits<char>::length(w));
    }
    v.resize(n);
    return v;
}

// Random bytes with copies from just inside and just beyond the window's
// reach, and from near by.
std::vector<uint8_t> FarCopies(size_t n, std::mt19937* rng) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>((*rng)());
    for (size_t i = pack::kMaxDistance + 2000; i + 300 < n; i += 1 + (*rng)() % 4000) {
        uint32_t r = static_cast<uint32_t>((*rng)());
        uint32_t distances[] = {pack::kMaxDistance - r % 64, pack::kMaxDistance + 1 + r % 64, 1 + r % 300,
                                1 + r % 70000};
        uint32_t d = distances[(*rng)() % 4];
        uint32_t len = 2 + (*rng)() % 280;
        for (uint32_t k = 0; k < len; k++) v[i + k] = v[i + k - d];
    }
    return v;
}

// The positions sharing their first two bytes, for the brute-force search.
struct PairIndex {
    std::vector<std::vector<uint32_t>> positions = std::vector<std::vector<uint32_t>>(65536);
};

PairIndex IndexPairs(const std::vector<uint8_t>& all) {
    PairIndex index;
    for (uint32_t p = 0; p + 1 < all.size(); p++) index.positions[(all[p] << 8) | all[p + 1]].push_back(p);
    return index;
}

uint32_t CommonLength(const std::vector<uint8_t>& all, uint32_t p, uint32_t q, uint32_t maxLength) {
    uint32_t n = 0;
    while (n < maxLength && all[p + n] == all[q + n]) n++;
    return n;
}

// nearest[l]: the smallest distance of a match of at least l bytes at p, or 0.
std::vector<uint32_t> NearestByLength(const std::vector<uint8_t>& all, const PairIndex& index, uint32_t p,
                                      uint32_t maxLength) {
    std::vector<uint32_t> nearest(maxLength + 1, 0);
    if (maxLength < 2) return nearest;
    const std::vector<uint32_t>& list = index.positions[(all[p] << 8) | all[p + 1]];
    uint32_t covered = 0;
    for (auto it = std::lower_bound(list.begin(), list.end(), p); it != list.begin();) {
        uint32_t q = *--it;
        if (p - q > pack::kMaxDistance || covered == maxLength) break;
        uint32_t len = CommonLength(all, p, q, maxLength);
        for (uint32_t l = covered + 1; l <= len; l++) nearest[l] = p - q;
        covered = std::max(covered, len);
    }
    return nearest;
}

struct FinderCase {
    const char* name;
    std::vector<uint8_t> (*make)(size_t, std::mt19937*);
    size_t size;
    uint32_t maxMember;  // members of 1..maxMember bytes; 0: one member
    pack::FinderKind kind;
    uint32_t depth;
    uint32_t nice;
    uint32_t checkEvery;  // brute-force comparison at every n-th position
    uint32_t skipEvery;   // 0, or about every n-th search passes over up to 300 positions
};

constexpr uint32_t kUnbounded = 1u << 30;

class MatchFinderTest : public ::testing::TestWithParam<FinderCase> {
protected:
    // Checks the matches found at buffer position pos, global position p.
    void Check(const std::vector<MatchCandidate>& found, uint32_t p, uint32_t maxLength, bool allEntered,
               bool compare) {
        const FinderCase& c = GetParam();
        uint32_t previous = 1;
        for (const MatchCandidate& m : found) {
            ASSERT_GT(m.length, previous) << "at " << p;
            ASSERT_LE(m.length, maxLength) << "at " << p;
            ASSERT_GE(m.distance, 1u);
            ASSERT_LE(m.distance, std::min(p, pack::kMaxDistance)) << "at " << p;
            if (m.length == 2) {
                ASSERT_LE(m.distance, kMaxShortDistance) << "at " << p;
            }
            // Real, and as long as it goes at its distance.
            ASSERT_EQ(CommonLength(all_, p, p - m.distance, maxLength), m.length) << "at " << p;
            previous = m.length;
        }
        // Positions passed over are missing from the index: no match needs to
        // be found there.
        if (!compare || !allEntered || c.depth != kUnbounded || c.skipEvery != 0) return;
        std::vector<uint32_t> nearest = NearestByLength(all_, index_, p, maxLength);
        uint32_t longest = 0;
        for (uint32_t l = 3; l <= maxLength; l++)
            if (nearest[l] != 0) longest = l;
        // Two bytes count only within the short-match range.
        if (longest == 0 && maxLength >= 2 && nearest[2] != 0 && nearest[2] <= kMaxShortDistance) longest = 2;
        uint32_t foundLongest = found.empty() ? 0 : found.back().length;
        // A three-byte match comes from the latest position of its hash
        // alone, where another three bytes may have taken its place.
        if (longest == 3 && foundLongest < 3) longest = foundLongest;
        if (longest <= c.nice)
            ASSERT_EQ(foundLongest, longest) << "at " << p;
        else
            ASSERT_GE(foundLongest, c.nice) << "at " << p;
        if (maxLength >= 2 && nearest[2] != 0 && nearest[2] <= kMaxShortDistance) {
            ASSERT_FALSE(found.empty()) << "at " << p;
            ASSERT_EQ(found.front().distance, nearest[2]) << "at " << p;
        }
        // Every length from 4 up is reported with its nearest distance.
        size_t k = 0;
        for (uint32_t l = 4; l <= std::min(foundLongest, c.nice); l++) {
            while (found[k].length < l) k++;
            ASSERT_EQ(found[k].distance, nearest[l]) << "at " << p << " length " << l;
        }
    }

    // Feeds the data member by member, searching every position as the
    // packer does: while a full match length lies ahead, and at a member's
    // end up to its last byte. The window slides when the buffer is full.
    void Run() {
        const FinderCase& c = GetParam();
        std::mt19937 rng(12345);
        all_ = c.make(c.size, &rng);
        index_ = IndexPairs(all_);
        MatchFinder mf;
        pack::InitFinder(&mf, c.kind, c.depth, c.nice);
        uint32_t base = 0;  // global position of buffer index 0
        uint32_t fed = 0, pos = 0;
        std::vector<MatchCandidate> found;
        uint32_t searched = 0;
        while (fed < all_.size()) {
            uint32_t member = c.maxMember == 0 ? static_cast<uint32_t>(all_.size()) : 1 + rng() % c.maxMember;
            uint32_t memberEnd = std::min<uint32_t>(fed + member, static_cast<uint32_t>(all_.size()));
            while (fed < memberEnd) {
                if (pack::FinderRoom(&mf) == 0) {
                    uint32_t shift = pack::SlideFinder(&mf, pos);
                    pos -= shift;
                    base += shift;
                }
                uint32_t piece = std::min({memberEnd - fed, pack::FinderRoom(&mf), 0x10000u});
                pack::FinderAppend(&mf, all_.data() + fed, piece);
                fed += piece;
                bool ended = fed == memberEnd;
                while (pos < mf.size && (ended || mf.size - pos >= kMaxMatchLength)) {
                    uint32_t maxLength = std::min(kMaxMatchLength, mf.size - pos);
                    found.clear();
                    pack::FindMatches(&mf, pos, maxLength, &found);
                    uint32_t p = base + pos;
                    Check(found, p, maxLength, pos + c.nice <= mf.size, p % c.checkEvery == 0);
                    if (HasFatalFailure()) return;
                    searched++;
                    pos++;
                    if (c.skipEvery != 0 && rng() % c.skipEvery == 0) {
                        uint32_t to = std::min(mf.size, pos + 1 + static_cast<uint32_t>(rng() % 300));
                        pack::SkipPositions(&mf, to);
                        searched += to - pos;
                        pos = to;
                    }
                }
            }
        }
        EXPECT_EQ(searched, all_.size());
    }

    std::vector<uint8_t> all_;
    PairIndex index_;
};

TEST_P(MatchFinderTest, MatchesAreRealMaximalAndNearest) {
    Run();
}

const FinderCase kFinderCases[] = {
    {"TreesFourLetters", FourLetters, 30000, 0, pack::kBinaryTrees, kUnbounded, 260, 1, 0},
    {"TreesPeriodic", Periodic, 30000, 0, pack::kBinaryTrees, kUnbounded, 260, 1, 0},
    {"TreesPeriodicShortNice", Periodic, 30000, 0, pack::kBinaryTrees, kUnbounded, 16, 1, 0},
    {"TreesWordsInMembers", Words, 60000, 700, pack::kBinaryTrees, kUnbounded, 64, 1, 0},
    {"TreesFourLettersTinyMembers", FourLetters, 20000, 40, pack::kBinaryTrees, kUnbounded, 32, 1, 0},
    {"TreesShallow", Words, 60000, 5000, pack::kBinaryTrees, 4, 48, 1, 0},
    {"TreesFarCopiesSliding", FarCopies, 3500000, 300000, pack::kBinaryTrees, kUnbounded, 128, 7, 0},
    {"TreesPassingOverPositions", Periodic, 60000, 3000, pack::kBinaryTrees, kUnbounded, 64, 1, 20},
    {"ChainsPassingOverPositions", Words, 60000, 3000, pack::kHashChains, 32, 64, 1, 20},
    {"ChainsWords", Words, 60000, 0, pack::kHashChains, kUnbounded, 260, 1, 0},
    {"ChainsPeriodicInMembers", Periodic, 30000, 500, pack::kHashChains, kUnbounded, 260, 1, 0},
    {"ChainsFarCopiesSliding", FarCopies, 3500000, 0, pack::kHashChains, kUnbounded, 128, 7, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, MatchFinderTest, ::testing::ValuesIn(kFinderCases),
                         [](const ::testing::TestParamInfo<FinderCase>& info) { return info.param.name; });

}  // namespace
