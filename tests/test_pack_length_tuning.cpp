// Code lengths tuned for the whole block: every code stays complete, every
// used symbol and the new-tables symbol keep a code, and the block (exact
// header plus symbols) never grows; where a header can be made cheaper by
// more than the symbols lose, it shrinks (text-like blocks here do by a few
// bits).
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>

#include "pack/length_tuning.h"
#include "pack/table_header.h"

namespace {

constexpr uint32_t kAlphabetBegin[3] = {0, kMainSymbols, kMainSymbols + kDistanceSymbols};
constexpr uint32_t kAlphabetEnd[3] = {kMainSymbols, kMainSymbols + kDistanceSymbols, kLzListSize};

uint32_t CountAt(const pack::SymbolStats& s, uint32_t i) {
    if (i < kMainSymbols) return s.main[i];
    if (i < kMainSymbols + kDistanceSymbols) return s.distance[i - kMainSymbols];
    return s.recent[i - kMainSymbols - kDistanceSymbols];
}

uint64_t BlockBits(const pack::SymbolStats& s, const pack::BlockLengths& lengths, const uint8_t* previous) {
    return pack::StatsBits(s, lengths) + pack::PlanTableHeader(lengths.list, previous).bits;
}

// Text-like literals with a few match symbols, distances and recent lengths.
pack::SymbolStats TextStats(uint32_t seed) {
    std::mt19937 rng(seed);
    pack::SymbolStats s;
    pack::ClearStats(&s);
    for (uint32_t b = 32; b < 127; b++) s.main[b] = 1 + rng() % 400;
    s.main[10] = 300;
    for (uint32_t i = kRepeatSymbol; i < kMainSymbols; i++)
        s.main[i] = i == kNewTablesSymbol ? 0 : rng() % 60;
    for (uint32_t i = 0; i < 30; i++) s.distance[i] = rng() % 90;
    for (uint32_t i = 0; i < 12; i++) s.recent[i] = rng() % 25;
    return s;
}

// Bytes of nearly even frequencies, as in compressed data, and few matches.
pack::SymbolStats EvenStats(uint32_t seed) {
    std::mt19937 rng(seed);
    pack::SymbolStats s;
    pack::ClearStats(&s);
    for (uint32_t b = 0; b < 256; b++) s.main[b] = 120 + rng() % 40;
    for (uint32_t i = kFirstMatchSymbol; i < kFirstMatchSymbol + 4; i++) s.main[i] = 3;
    s.distance[20] = 4;
    s.distance[31] = 8;
    s.recent[0] = 1;
    return s;
}

pack::BlockLengths Lengths(const pack::SymbolStats& s) {
    pack::BlockLengths l;
    pack::LengthsFromStats(s, &l);
    return l;
}

// Every code stays complete and within 15 bits, every used symbol and the
// new-tables symbol keep a code, and an alphabet of fewer than two used
// symbols keeps its code as it was.
void CheckCodes(const pack::SymbolStats& stats, const pack::BlockLengths& huffman,
                const pack::BlockLengths& tuned, const char* name) {
    for (uint32_t a = 0; a < 3; a++) {
        uint32_t used = 0;
        uint64_t kraft = 0;
        for (uint32_t i = kAlphabetBegin[a]; i < kAlphabetEnd[a]; i++) {
            const bool needed = CountAt(stats, i) != 0 || i == kNewTablesSymbol;
            if (needed) {
                EXPECT_GE(tuned.list[i], 1) << name << " symbol " << i;
            }
            EXPECT_LE(tuned.list[i], kMaxCodeLength) << name << " symbol " << i;
            used += CountAt(stats, i) != 0 ? 1 : 0;
            if (tuned.list[i] != 0) kraft += uint64_t{1} << (kMaxCodeLength - tuned.list[i]);
        }
        if (used >= 2) {
            EXPECT_EQ(kraft, uint64_t{1} << kMaxCodeLength) << name << " alphabet " << a;
        } else {
            EXPECT_EQ(std::memcmp(tuned.list + kAlphabetBegin[a], huffman.list + kAlphabetBegin[a],
                                  kAlphabetEnd[a] - kAlphabetBegin[a]),
                      0)
                << name << " alphabet " << a << " has one symbol and keeps its code";
        }
    }
}

struct TuningCase {
    const char* name;
    pack::SymbolStats stats;
    pack::BlockLengths previous;
    bool mustShrink;
};

// Tunes the Huffman lengths of each case with TuneLengths, checks the codes,
// and compares the block with the one that `reference` makes of the same
// Huffman lengths: never larger, and smaller where the case says so.
void ExpectTunedNoLarger(const TuningCase* cases, size_t count,
                         void (*reference)(const pack::SymbolStats&, const uint8_t*, pack::BlockLengths*)) {
    for (size_t k = 0; k < count; k++) {
        const TuningCase& c = cases[k];
        const pack::BlockLengths huffman = Lengths(c.stats);
        pack::BlockLengths base = huffman, tuned = huffman;
        reference(c.stats, c.previous.list, &base);
        pack::TuneLengths(c.stats, c.previous.list, &tuned);
        CheckCodes(c.stats, huffman, tuned, c.name);
        const uint64_t before = BlockBits(c.stats, base, c.previous.list);
        const uint64_t after = BlockBits(c.stats, tuned, c.previous.list);
        EXPECT_LE(after, before) << c.name;
        if (c.mustShrink) {
            EXPECT_LT(after, before) << c.name;
        }
    }
}

// The Huffman lengths as they are.
void KeepLengths(const pack::SymbolStats&, const uint8_t*, pack::BlockLengths*) {}

TEST(PackLengthTuning, CodesStayCompleteAndBlocksNeverGrow) {
    pack::BlockLengths none;
    std::memset(none.list, 0, sizeof none.list);
    // The previous block coded almost the same statistics: lengths that
    // differ from it by a step cost nonzero deltas in the header.
    pack::SymbolStats near = EvenStats(3);
    for (uint32_t b = 0; b < 256; b += 5) near.main[b] += 9;
    pack::SymbolStats one = TextStats(9);
    std::memset(one.recent, 0, sizeof one.recent);
    one.recent[4] = 7;
    const TuningCase cases[] = {
        {"text after no tables", TextStats(1), none, true},
        {"text after other text", TextStats(2), Lengths(TextStats(4)), true},
        {"even bytes after no tables", EvenStats(1), none, false},
        {"even bytes after almost the same", EvenStats(3), Lengths(near), false},
        {"text after even bytes", TextStats(5), Lengths(EvenStats(6)), false},
        {"one recent length in use", one, Lengths(TextStats(8)), false},
    };
    ExpectTunedNoLarger(cases, std::size(cases), KeepLengths);
}

// Statistics of a member's block as a parse leaves them: many literals of a
// few kinds, short lengths, near distances, most symbols unused.
pack::SymbolStats SparseStats(uint32_t seed) {
    std::mt19937 rng(seed);
    pack::SymbolStats s;
    pack::ClearStats(&s);
    for (uint32_t b = 0; b < 256; b++) s.main[b] = rng() % 3 == 0 ? 1 + rng() % (b < 128 ? 200 : 8) : 0;
    for (uint32_t i = kRepeatSymbol; i < kNewTablesSymbol; i++) s.main[i] = 5 + rng() % 50;
    for (uint32_t i = kFirstMatchSymbol; i < kFirstMatchSymbol + 14; i++) s.main[i] = rng() % 120;
    for (uint32_t i = 0; i < 34; i++) s.distance[i] = rng() % 70;
    for (uint32_t i = 0; i < 9; i++) s.recent[i] = rng() % 30;
    return s;
}

// The same statistics with some counts moved a little: a previous block
// whose lengths differ from these by a step here and there.
pack::SymbolStats Nudged(pack::SymbolStats s) {
    for (uint32_t b = 0; b < 256; b += 3) s.main[b] = s.main[b] * 2 + (b % 2);
    for (uint32_t i = 0; i < kDistanceSymbols; i += 4) s.distance[i] += 9;
    return s;
}

// The programme's lengths are only a further start for the local search:
// the tuning never ends above the local search alone, and on blocks with
// many unused or rare symbols it ends below it.
TEST(PackLengthTuning, ProgrammeStartNeverLosesToTheLocalSearch) {
    pack::BlockLengths none;
    std::memset(none.list, 0, sizeof none.list);
    const TuningCase cases[] = {
        {"text after no tables", TextStats(11), none, false},
        {"text after other text", TextStats(12), Lengths(TextStats(13)), false},
        {"even bytes after no tables", EvenStats(14), none, false},
        {"sparse after no tables", SparseStats(15), none, true},
        {"sparse after sparse", SparseStats(16), Lengths(SparseStats(17)), true},
        {"sparse after text", SparseStats(18), Lengths(TextStats(19)), true},
        {"sparse after nearly the same", SparseStats(20), Lengths(Nudged(SparseStats(20))), true},
    };
    ExpectTunedNoLarger(cases, std::size(cases), pack::SearchLengthsLocally);
}

}  // namespace
