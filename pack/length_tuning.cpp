#include "pack/length_tuning.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pack/table_header.h"

namespace pack {

namespace {

constexpr uint32_t kFull = 1u << kMaxCodeLength;  // a complete code's Kraft sum, in units of the longest code
// One sweep over the lists, and runs of 2 to 16 entries: on small members a
// second sweep saved about a byte in 3,600 for as much CPU again as the
// first, and runs of 3, 6 and 11 entries half that for half as much.
constexpr uint32_t kMaxSweeps = 1;
constexpr uint32_t kCandidates = 5;
// Lengths of the runs of entries tried at each entry: set to the value of
// the entry before or after the run, or to the previous header's values.
constexpr uint32_t kSpans[] = {2, 4, 8, 16};
constexpr uint32_t kLongestSpan = kSpans[sizeof kSpans / sizeof kSpans[0] - 1];
// A change that moves the symbols by more bits than this (per entry changed,
// plus a base) is not tried: a header saves a few bits an entry at most.
constexpr uint64_t kMovedBitsPerEntry = 8;
constexpr uint64_t kMovedBitsBase = 16;
// Changes one trial may make; a trial that needs more is dropped.
constexpr uint32_t kLogSize = 2 * kLzListSize;

struct Alphabet {
    uint32_t begin, end;
};
constexpr uint32_t kAlphabetCount = 3;
constexpr Alphabet kAlphabets[kAlphabetCount] = {{0, kMainSymbols},
                                                 {kMainSymbols, kMainSymbols + kDistanceSymbols},
                                                 {kMainSymbols + kDistanceSymbols, kLzListSize}};

uint32_t Kraft(uint32_t length) {
    return length != 0 ? kFull >> length : 0;
}

uint32_t KraftOf(const uint8_t* lengths, const Alphabet& a) {
    uint32_t k = 0;
    for (uint32_t i = a.begin; i < a.end; i++) k += Kraft(lengths[i]);
    return k;
}

// The block's counts in the layout of the length list.
void ListCounts(const SymbolStats& stats, uint32_t* counts) {
    std::memcpy(counts, stats.main, sizeof stats.main);
    std::memcpy(counts + kMainSymbols, stats.distance, sizeof stats.distance);
    std::memcpy(counts + kMainSymbols + kDistanceSymbols, stats.recent, sizeof stats.recent);
}

// Bits of the symbols under the lengths, extra bits left out.
uint64_t ListSymbolBits(const uint32_t* counts, const uint8_t* lengths) {
    uint64_t bits = 0;
    for (uint32_t i = 0; i < kLzListSize; i++) bits += uint64_t{counts[i]} * lengths[i];
    return bits;
}

// The lengths being tuned with their counts in list layout, and a log of the
// lengths a trial changed, so that a rejected trial is undone in place.
struct Tuning {
    uint32_t counts[kLzListSize];
    uint8_t lengths[kLzListSize];
    uint32_t changed[kLogSize];
    uint8_t was[kLogSize];
    uint32_t changes;
    int64_t symbolDelta;  // bits the trial's changes add to the symbols
    // Each alphabet's symbols by falling count, ties in symbol order: the
    // code is completed with the most frequent symbols that fit.
    uint16_t falling[kLzListSize];
};

void SetLength(Tuning* t, uint32_t i, uint8_t length) {
    t->changed[t->changes] = i;
    t->was[t->changes] = t->lengths[i];
    t->changes++;
    t->symbolDelta += (int64_t{length} - t->lengths[i]) * t->counts[i];
    t->lengths[i] = length;
}

void Undo(Tuning* t) {
    while (t->changes > 0) {
        t->changes--;
        t->lengths[t->changed[t->changes]] = t->was[t->changes];
    }
}

// Lengthens codes of the alphabet, all but those in `fixed`, until it is no longer
// over-full: each time the one that loses fewest bits for the space it
// frees, counted up to the excess. False when no code can grow.
bool Lengthen(Tuning* t, const Alphabet& a, uint32_t* kraft, const Alphabet& fixed) {
    while (*kraft > kFull) {
        const uint32_t excess = *kraft - kFull;
        uint32_t best = UINT32_MAX;
        // The best ratio of space freed to bits lost so far, compared by
        // cross products.
        uint64_t bestFreed = 0, bestLoss = 1;
        for (uint32_t j = a.begin; j < a.end; j++) {
            if ((j >= fixed.begin && j < fixed.end) || t->lengths[j] == 0 || t->lengths[j] >= kMaxCodeLength)
                continue;
            const uint64_t freed = std::min(Kraft(t->lengths[j]) / 2, excess);
            const uint64_t loss = uint64_t{t->counts[j]} + 1;
            if (freed * bestLoss > bestFreed * loss) {
                bestFreed = freed;
                bestLoss = loss;
                best = j;
            }
        }
        if (best == UINT32_MAX || t->changes == kLogSize) return false;
        *kraft -= Kraft(t->lengths[best]) / 2;
        SetLength(t, best, static_cast<uint8_t>(t->lengths[best] + 1));
    }
    return true;
}

// Shortens the most frequent codes that fit, all but those in `fixed`, until the code
// is complete. False when no code fits the space left.
bool Shorten(Tuning* t, const Alphabet& a, uint32_t* kraft, const Alphabet& fixed) {
    while (*kraft < kFull) {
        const uint32_t room = kFull - *kraft;
        uint32_t best = UINT32_MAX;
        for (uint32_t k = a.begin; k < a.end && best == UINT32_MAX; k++) {
            const uint32_t j = t->falling[k];
            if ((j >= fixed.begin && j < fixed.end) || t->lengths[j] <= 1 || Kraft(t->lengths[j]) > room)
                continue;
            best = j;
        }
        if (best == UINT32_MAX || t->changes == kLogSize) return false;
        *kraft += Kraft(t->lengths[best]);
        SetLength(t, best, static_cast<uint8_t>(t->lengths[best] - 1));
    }
    return true;
}

// Sets the entries of `span` to v and balances the alphabet's code with the
// other entries; keeps the change when the block's estimated bits (*best,
// of which *symbols are the symbols') shrink, else undoes it.
bool TryMove(Tuning* t, const Alphabet& a, uint32_t* kraft, const Alphabet& span, const uint8_t* values,
             const uint8_t* previous, uint64_t* symbols, uint64_t* best) {
    t->changes = 0;
    t->symbolDelta = 0;
    uint32_t k = *kraft;
    bool same = true;
    for (uint32_t i = span.begin; i < span.end; i++) {
        const uint8_t v = values[i - span.begin];
        if (v > kMaxCodeLength) return false;
        // A used symbol keeps a code, and so does the new-tables symbol,
        // which ends the block when another follows.
        if (v == 0 && (t->counts[i] != 0 || i == kNewTablesSymbol)) return false;
        same = same && t->lengths[i] == v;
    }
    if (same) return false;
    // Symbols whose counts change by more bits than a header could save
    // are not worth balancing the code for.
    uint64_t moved = 0;
    for (uint32_t i = span.begin; i < span.end; i++) {
        const uint32_t v = values[i - span.begin], l = t->lengths[i];
        moved += uint64_t{t->counts[i]} * (v > l ? v - l : l - v);
    }
    if (moved > kMovedBitsPerEntry * (span.end - span.begin) + kMovedBitsBase) return false;
    for (uint32_t i = span.begin; i < span.end; i++) {
        k = k - Kraft(t->lengths[i]) + Kraft(values[i - span.begin]);
        SetLength(t, i, values[i - span.begin]);
    }
    if (Lengthen(t, a, &k, span) && Shorten(t, a, &k, span)) {
        const uint64_t trialSymbols = static_cast<uint64_t>(static_cast<int64_t>(*symbols) + t->symbolDelta);
        const uint64_t total = trialSymbols + EstimateHeaderBits(t->lengths, previous);
        if (total < *best) {
            *best = total;
            *symbols = trialSymbols;
            *kraft = k;
            return true;
        }
    }
    Undo(t);
    return false;
}

}  // namespace

void SearchLengthsLocally(const SymbolStats& stats, const uint8_t* previous, BlockLengths* lengths) {
    Tuning t;
    ListCounts(stats, t.counts);
    std::memcpy(t.lengths, lengths->list, kLzListSize);
    t.changes = 0;
    for (uint32_t i = 0; i < kLzListSize; i++) t.falling[i] = static_cast<uint16_t>(i);
    for (const Alphabet& a : kAlphabets) {
        std::stable_sort(t.falling + a.begin, t.falling + a.end,
                         [&](uint16_t x, uint16_t y) { return t.counts[x] > t.counts[y]; });
    }
    uint32_t kraft[kAlphabetCount], used[kAlphabetCount];
    for (uint32_t a = 0; a < kAlphabetCount; a++) {
        kraft[a] = KraftOf(t.lengths, kAlphabets[a]);
        used[a] = 0;
        for (uint32_t i = kAlphabets[a].begin; i < kAlphabets[a].end; i++)
            used[a] += t.counts[i] != 0 ? 1 : 0;
    }
    // The search weighs headers by their estimate, which takes a fraction
    // of the exact plan's work; the exact plan has the last word.
    uint64_t symbols = ListSymbolBits(t.counts, t.lengths);
    const uint64_t start = symbols + PlanTableHeader(t.lengths, previous).bits;
    uint64_t best = symbols + EstimateHeaderBits(t.lengths, previous);
    for (uint32_t sweep = 0; sweep < kMaxSweeps; sweep++) {
        bool improved = false;
        for (uint32_t a = 0; a < kAlphabetCount; a++) {
            const Alphabet& al = kAlphabets[a];
            // An alphabet of fewer than two symbols keeps its minimal code.
            if (used[a] < 2 || kraft[a] != kFull) continue;
            for (uint32_t i = al.begin; i < al.end; i++) {
                // The lengths that make this entry cheaper in the header: the
                // previous header's (a zero delta), a neighbour's (a repeat),
                // and one step either way.
                const uint8_t candidates[kCandidates] = {previous[i], i > 0 ? t.lengths[i - 1] : uint8_t{0},
                                                         i + 1 < kLzListSize ? t.lengths[i + 1] : uint8_t{0},
                                                         static_cast<uint8_t>(t.lengths[i] + 1),
                                                         static_cast<uint8_t>(t.lengths[i] - 1)};
                for (uint8_t v : candidates)
                    improved |= TryMove(&t, al, &kraft[a], {i, i + 1}, &v, previous, &symbols, &best);
                // Runs: entries set to the value before or after them, which
                // a repeat item codes, or to the previous header's, which are
                // zero deltas.
                for (uint32_t n : kSpans) {
                    if (i + n > al.end) break;
                    uint8_t values[kLongestSpan];
                    if (i > 0) {
                        std::memset(values, t.lengths[i - 1], n);
                        improved |= TryMove(&t, al, &kraft[a], {i, i + n}, values, previous, &symbols, &best);
                    }
                    if (i + n < kLzListSize) {
                        std::memset(values, t.lengths[i + n], n);
                        improved |= TryMove(&t, al, &kraft[a], {i, i + n}, values, previous, &symbols, &best);
                    }
                    improved |=
                        TryMove(&t, al, &kraft[a], {i, i + n}, previous + i, previous, &symbols, &best);
                }
            }
        }
        if (!improved) break;
    }
    if (symbols + PlanTableHeader(t.lengths, previous).bits < start)
        std::memcpy(lengths->list, t.lengths, kLzListSize);
}

namespace {

// Lengths by dynamic programming over the header's items. For one
// multiplier per alphabet, lambda, the DP finds the list that minimises
//   sum of count * length  +  the items' prices  +  sum of lambda_a * Kraft_a
// over every sequence of items the header may use: single entries as deltas
// from `base`, repeats of the entry before and zero runs. The least lambda_a
// that keeps alphabet a's code from being over-full gives lengths weighed
// with the header over the whole list at once, where the local search only
// moves a few entries at a time. All sums are integers in units of 2^-15
// bits, so that every build chooses the same lengths.

constexpr uint32_t kStartState = 16;  // before the first entry: nothing to repeat
constexpr uint32_t kStates = 17;      // the value of the entry before, or kStartState
constexpr uint8_t kAnyLength = 255;
// Bisection steps per alphabet for its multiplier, between an eighth of and
// 32 times where a Huffman code for the counts sits.
constexpr uint32_t kLambdaSteps = 10;
// Rounds of the DP, each with the item prices of the last round's header.
constexpr uint32_t kItemPriceRounds = 2;

enum DpItem : uint8_t { kDpSingle, kDpRepeat, kDpZeros };

struct DpBack {
    uint8_t item;
    uint8_t count;  // entries the item produces
    uint8_t from;   // state before it
};

uint32_t AlphabetOf(uint32_t i) {
    return i < kMainSymbols ? 0 : i < kMainSymbols + kDistanceSymbols ? 1 : 2;
}

struct DpInput {
    const uint32_t* counts;
    const uint8_t* base;               // entries are coded as deltas from these
    uint8_t fixed[kLzListSize];        // the only value an entry may take, or kAnyLength
    int64_t item[kLengthCodeSymbols];  // item prices, extra bits included, in bits
};

bool Allowed(const DpInput& in, uint32_t i, uint32_t v) {
    if (in.fixed[i] != kAnyLength) return v == in.fixed[i];
    // A used symbol keeps a code, and so does the new-tables symbol.
    if (v == 0) return in.counts[i] == 0 && i != kNewTablesSymbol;
    return v <= kMaxCodeLength;
}

// One DP for the multipliers; fills out[].
void RunDp(const DpInput& in, const int64_t* lambda, uint8_t* out) {
    constexpr int64_t kInfinite = INT64_MAX / 4;
    constexpr int64_t kUnit = int64_t{1} << kMaxCodeLength;  // one bit
    static thread_local std::vector<int64_t> cost;
    static thread_local std::vector<DpBack> back;
    const uint32_t n = kLzListSize;
    cost.assign((n + 1) * kStates, kInfinite);
    back.resize((n + 1) * kStates);
    auto entryCost = [&](uint32_t i, uint32_t v) {
        return int64_t{in.counts[i]} * v * kUnit + lambda[AlphabetOf(i)] * Kraft(v);
    };
    auto relax = [&](uint32_t to, uint32_t state, int64_t c, DpBack b) {
        int64_t& slot = cost[to * kStates + state];
        if (c < slot) {
            slot = c;
            back[to * kStates + state] = b;
        }
    };
    cost[kStartState] = 0;
    for (uint32_t i = 0; i < n; i++) {
        // Single entries and zero runs cost the same after any entry.
        int64_t least = kInfinite;
        uint32_t leastState = 0;
        for (uint32_t u = 0; u < kStates; u++) {
            if (cost[i * kStates + u] < least) {
                least = cost[i * kStates + u];
                leastState = u;
            }
        }
        if (least == kInfinite) continue;
        const uint8_t from = static_cast<uint8_t>(leastState);
        for (uint32_t v = 0; v <= kMaxCodeLength; v++) {
            if (Allowed(in, i, v))
                relax(i + 1, v, least + entryCost(i, v) + in.item[(v - in.base[i]) & 15] * kUnit,
                      DpBack{kDpSingle, 1, from});
        }
        for (uint32_t k = 1; k <= 138 && i + k <= n && Allowed(in, i + k - 1, 0); k++) {
            if (k >= 3)
                relax(i + k, 0, least + in.item[k <= 10 ? 17 : 18] * kUnit,
                      DpBack{kDpZeros, static_cast<uint8_t>(k), from});
        }
        for (uint32_t u = 0; u <= kMaxCodeLength; u++) {
            int64_t c = cost[i * kStates + u];
            if (c == kInfinite) continue;
            c += in.item[16] * kUnit;
            for (uint32_t k = 1; k <= 6 && i + k <= n && Allowed(in, i + k - 1, u); k++) {
                c += entryCost(i + k - 1, u);
                if (k >= 3)
                    relax(i + k, u, c, DpBack{kDpRepeat, static_cast<uint8_t>(k), static_cast<uint8_t>(u)});
            }
        }
    }
    uint32_t state = 0;
    for (uint32_t u = 1; u < kStates; u++) {
        if (cost[n * kStates + u] < cost[n * kStates + state]) state = u;
    }
    for (uint32_t i = n; i > 0;) {
        const DpBack& b = back[i * kStates + state];
        for (uint32_t j = i - b.count; j < i; j++)
            out[j] = b.item == kDpZeros ? 0 : static_cast<uint8_t>(state);
        state = b.from;
        i -= b.count;
    }
}

// Completes an under-full code by shortening the most frequent codes that
// fit. False when the code is over-full or cannot be completed.
bool Complete(const uint32_t* counts, const Alphabet& a, uint8_t* lengths) {
    uint32_t k = KraftOf(lengths, a);
    if (k > kFull) return false;
    while (k < kFull) {
        uint32_t best = UINT32_MAX;
        for (uint32_t j = a.begin; j < a.end; j++) {
            if (lengths[j] <= 1 || Kraft(lengths[j]) > kFull - k) continue;
            if (best == UINT32_MAX || counts[j] > counts[best]) best = j;
        }
        if (best == UINT32_MAX) return false;
        k += Kraft(lengths[best]);
        lengths[best]--;
    }
    return true;
}

// The largest x with x * x <= v.
uint64_t IntegerSqrt(uint64_t v) {
    uint64_t x = 0;
    for (uint64_t bit = uint64_t{1} << 31; bit != 0; bit >>= 1) {
        if ((x + bit) * (x + bit) <= v) x += bit;
    }
    return x;
}

// Lengths by the DP, each alphabet of two or more used symbols with the
// least multiplier found that keeps its code from being over-full, then
// completed; an alphabet of fewer keeps its lengths in `start`. False when
// no complete code came out.
bool DpLengths(DpInput* in, const uint8_t* start, uint8_t* out) {
    int64_t lambda[kAlphabetCount];
    bool free[kAlphabetCount];
    for (uint32_t a = 0; a < kAlphabetCount; a++) {
        uint32_t used = 0;
        uint64_t total = 0;
        for (uint32_t i = kAlphabets[a].begin; i < kAlphabets[a].end; i++) {
            used += in->counts[i] != 0 ? 1 : 0;
            total += in->counts[i];
        }
        free[a] = used >= 2;
        // A Huffman code gives a symbol of count c about 2^-length = c /
        // total: the multiplier where lengthening it stops paying is about
        // twice the total, in bits per whole code space.
        lambda[a] = 2 * static_cast<int64_t>(total) + 2;
    }
    for (uint32_t i = 0; i < kLzListSize; i++) in->fixed[i] = free[AlphabetOf(i)] ? kAnyLength : start[i];
    for (uint32_t a = 0; a < kAlphabetCount; a++) {
        if (!free[a]) continue;
        // In units of 2^-15 bits per Kraft unit: bits per whole code space.
        uint64_t lo = static_cast<uint64_t>(lambda[a]) / 8, hi = static_cast<uint64_t>(lambda[a]) * 32;
        for (uint32_t step = 0; step < kLambdaSteps; step++) {
            const uint64_t mid = std::max<uint64_t>(IntegerSqrt(lo * hi), lo + 1);
            if (mid >= hi) break;
            lambda[a] = static_cast<int64_t>(mid);
            RunDp(*in, lambda, out);
            if (KraftOf(out, kAlphabets[a]) > kFull)
                lo = mid;
            else
                hi = mid;
        }
        lambda[a] = static_cast<int64_t>(hi);
    }
    RunDp(*in, lambda, out);
    for (uint32_t a = 0; a < kAlphabetCount; a++) {
        if (free[a] && !Complete(in->counts, kAlphabets[a], out)) return false;
    }
    return true;
}

// Symbols' bits (extra bits left out) and the planned header's.
uint64_t ExactBits(const uint32_t* counts, const uint8_t* lengths, const uint8_t* previous) {
    return ListSymbolBits(counts, lengths) + PlanTableHeader(lengths, previous).bits;
}

}  // namespace

void TuneLengths(const SymbolStats& stats, const uint8_t* previous, BlockLengths* lengths) {
    uint32_t counts[kLzListSize];
    ListCounts(stats, counts);
    const BlockLengths huffman = *lengths;
    SearchLengthsLocally(stats, previous, lengths);
    uint64_t best = ExactBits(counts, lengths->list, previous);
    // The DP starts from the item prices of the searched lengths' header,
    // and each further round from those of the round before. The best of
    // its lengths gets the local search as well.
    static const uint8_t kZeros[kLzListSize] = {};
    BlockLengths current = *lengths, dpBest;
    uint64_t dpBits = UINT64_MAX;
    for (uint32_t round = 0; round < kItemPriceRounds; round++) {
        const TableHeaderPlan plan = PlanTableHeader(current.list, previous);
        const ItemPrices prices = PricesOf(plan);
        DpInput in;
        in.counts = counts;
        in.base = plan.keep ? previous : kZeros;
        for (uint32_t s = 0; s < kLengthCodeSymbols; s++) in.item[s] = prices.bits[s];
        if (!DpLengths(&in, huffman.list, current.list)) break;
        const uint64_t bits = ExactBits(counts, current.list, previous);
        if (bits < dpBits) {
            dpBits = bits;
            dpBest = current;
        }
    }
    if (dpBits == UINT64_MAX) return;
    SearchLengthsLocally(stats, previous, &dpBest);
    if (ExactBits(counts, dpBest.list, previous) < best) *lengths = dpBest;
}

}  // namespace pack
