// LZ decoding of one member: Huffman-coded literals and matches over the 1 MiB
// sliding window, flushed in large spans to WriteUnpackedData. In a solid
// archive the window, the match history and the tables carry over from one
// member to the next; only the input starts afresh.
#include "unpack/lz.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/context.h"
#include "archive/transfer.h"
#include "unpack/bit_input.h"
#include "unpack/huffman.h"
#include "unpack/tables.h"

namespace {

constexpr uint32_t kFlushMargin = 270;  // a step writes at most 260 bytes
static_assert(kFlushMargin > kMaxMatchLength, "a step never overwrites unflushed bytes");

}  // namespace

TAVRIN_DECODER_BEGIN

namespace {

uint32_t ReadExtra(ExtractionContext* ctx, uint32_t bits) {
    return bits != 0 ? ReadBits(ctx, bits) : 0;
}

void DecodeRecentMatch(ExtractionContext* ctx, uint32_t k) {
    DecoderState* d = &ctx->decoder;
    d->matchDistance = d->recentDistances[(d->recentCount - k) & 3];
    uint32_t r = DecodeSymbol(ctx, &d->recentLengthTable);
    uint32_t length = LengthBase[r] + kMinRecentCoded + ReadExtra(ctx, LengthExtra[r]);
    length += RecentMatchBonus(d->matchDistance);
    d->matchLength = static_cast<int32_t>(length);
    CopyMatch(ctx);
}

void DecodeShortMatch(ExtractionContext* ctx, uint32_t j) {
    DecoderState* d = &ctx->decoder;
    d->matchDistance = ShortDistanceBase[j] + 1 + ReadBits(ctx, ShortDistanceExtra[j]);
    d->matchLength = kShortMatchLength;
    CopyMatch(ctx);
}

void DecodeNewMatch(ExtractionContext* ctx, uint32_t j) {
    DecoderState* d = &ctx->decoder;
    uint32_t length = LengthBase[j] + kMinNewMatchCoded + ReadExtra(ctx, LengthExtra[j]);
    uint32_t slot = DecodeSymbol(ctx, &d->distanceTable);
    d->matchDistance = DistanceBase[slot] + 1 + ReadExtra(ctx, DistanceExtra[slot]);
    d->matchLength = static_cast<int32_t>(length + NewMatchBonus(d->matchDistance));
    CopyMatch(ctx);
}

void DecodeStep(ExtractionContext* ctx, uint32_t s) {
    DecoderState* d = &ctx->decoder;
    if (s < kRepeatSymbol) {
        d->window[d->writePos++] = static_cast<uint8_t>(s);
        ctx->unpackedLeft--;
    } else if (s >= kFirstMatchSymbol) {
        DecodeNewMatch(ctx, s - kFirstMatchSymbol);
    } else if (s == kNewTablesSymbol) {
        ReadCodeTables(ctx);
    } else if (s >= kFirstShortSymbol) {
        DecodeShortMatch(ctx, s - kFirstShortSymbol);
    } else if (s >= kFirstRecentSymbol) {
        DecodeRecentMatch(ctx, s - kRepeatSymbol);
    } else {
        d->matchLength = static_cast<int32_t>(d->previousMatchLength);
        d->matchDistance = d->previousMatchDistance;
        CopyMatch(ctx);
    }
}

// True once decoding has consumed bits beyond the packed bytes delivered for
// the member: the data is damaged or cut short, and nothing more can be read.
bool InputOverrun(const DecoderState* d) {
    int64_t consumedBits = int64_t{d->inputPos} * 8 + d->inputBit;
    return consumedBits > int64_t{d->inputEnd} * 8;
}

#if !defined(TAVRIN_DECODER_PLAIN) && !defined(TAVRIN_COMPACT_DECODER)

// ---- The fast step loop (product decoder only)
//
// Runs the steps of the step loop in a tight loop as long as the careful loop
// around a step would do nothing: no refill, no overrun, no flush, writePos
// already masked and unpackedLeft not yet below 0. The fast loop keeps the bit
// position and the window position in locals, reads a step's bits from one
// 64-bit word, takes a symbol with its extra bits from one quick entry and
// writes literals and matches straight into the window; a step's writes stay
// in front of the window's end. It
// stops before a step that would not meet these conditions, and before symbol
// 269 (new tables), and hands back the state exactly as the steps one at a time
// leave it. The plain decoder never runs it, so the comparison of the two
// decoders checks it against the step-by-step algorithm.

inline uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap64(v);
#else
    const uint8_t* b = p;
    v = 0;
    for (int i = 0; i < 8; i++) v = (v << 8) | b[i];
    return v;
#endif
}

// NewMatchBonus and RecentMatchBonus without branches: distances stay far
// below 2^31, so (limit - 1 - distance) has its top bit set exactly when the
// distance reaches the limit.
constexpr uint32_t kMaxDistanceBits = 21;
static_assert(kWindowSize <= (1u << kMaxDistanceBits) && kMaxDistanceBits < 31, "distances stay below 2^31");
inline uint32_t AtLeast(uint32_t distance, uint32_t limit) {
    return (limit - 1 - distance) >> 31;
}
inline uint32_t FastNewMatchBonus(uint32_t distance) {
    return AtLeast(distance, kFarBonusDistance) + AtLeast(distance, kMidBonusDistance);
}
inline uint32_t FastRecentMatchBonus(uint32_t distance) {
    return FastNewMatchBonus(distance) + AtLeast(distance, kRecentBonusDistance);
}

// A literal taken at the top of the fast loop is followed by up to kLiteralRun
// more literals with quick codes, without tests of their own: the test at the
// top keeps room for all of them, kRunBytes bytes and kRunBits bits (the
// first code may be a long one, the others have at most kQuickBits bits).
constexpr uint32_t kLiteralRun = 3;
constexpr uint32_t kRunBytes = kLiteralRun;
constexpr uint32_t kRunBits = kMaxCodeLength + (kLiteralRun - 1) * kQuickBits;

// The bits of a step: one refill leaves at least 56 bits in the word, and a
// step takes at most 51.
constexpr uint32_t kFastStepBits = 15 + 5 + 15 + 16;
static_assert(kFastStepBits <= 56, "one refill covers a step");
// The most bits that one pass of the fast loop takes: a match, or a literal
// with the literal run behind it.
constexpr uint32_t kTopStepBits =
    kFastStepBits > kRunBits + kQuickBits ? kFastStepBits : kRunBits + kQuickBits;
// A refill loads eight bytes from the byte behind the word's bits. The last
// step starts at most at bit (kStepRefillAt * 8 + 7) and the test before the
// next one follows its refill.
static_assert((kStepRefillAt * 8 + 7 + kFastStepBits + 64) / 8 + 8 <= kInputBufferSize + kInputGuard,
              "the fast loop's loads stay inside input");
// A step's bytes, and the 32 bytes behind them that a block copy saves and
// restores, end in front of the window's end: writePos needs no mask.
constexpr uint32_t kCopySlack = 32;
constexpr uint32_t kFastWindowLimit = kWindowSize - 1 - kMaxMatchLength - kCopySlack;

// 16 bytes in a register where the target has them.
#if defined(__SSE2__)
using Block16 = __m128i;
inline Block16 LoadBlock16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreBlock16(uint8_t* p, Block16 b) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
}
#else
struct Block16 {
    uint64_t low, high;
};
inline Block16 LoadBlock16(const uint8_t* p) {
    Block16 b;
    std::memcpy(&b.low, p, 8);
    std::memcpy(&b.high, p + 8, 8);
    return b;
}
inline void StoreBlock16(uint8_t* p, Block16 b) {
    std::memcpy(p, &b.low, 8);
    std::memcpy(p + 8, &b.high, 8);
}
#endif

// The rarer matches of FastCopy, out of the fast loop's way: distances below
// 8, and sources behind the window's end that come near the bytes written.
[[gnu::noinline]] void FastCopyRare(uint8_t* window, uint32_t dest, uint32_t distance, uint32_t length) {
    uint8_t* to = window + dest;
    if (distance != 0 && distance <= dest) {
        // The bytes written repeat with the distance, so also with a multiple
        // of it: once that many are written one at a time, the rest follow in
        // 8-byte blocks from that far back, each reading bytes final by then.
        // The up to 7 bytes a block writes behind the match are put back.
        const uint8_t* from = to - distance;
        uint32_t period = distance;
        while (period < 8) period *= 2;
        const uint32_t head = period < length ? period : length;
        for (uint32_t i = 0; i < head; i++) to[i] = from[i];
        if (head < length) {
            uint64_t saved;
            std::memcpy(&saved, to + length, 8);
            for (uint32_t i = head; i < length; i += 8) std::memcpy(to + i, to + i - period, 8);
            std::memcpy(to + length, &saved, 8);
        }
        return;
    }
    primitives::CopyWindowBytes(window, dest, distance, length);
}

// Copies a match of the fast loop: dest + length + kCopySlack stays below
// kWindowSize. Block copies may write up to 31 bytes behind the match; those
// bytes are saved before and put back after, so that the window ends up
// exactly as after the byte-by-byte copy. No block reads them in between, and
// nothing else runs, so even where they reach unflushed bytes (a step starts
// with 270 free bytes, and 260 + 31 is more) no byte ever changes its value.
inline void FastCopy(uint8_t* window, uint32_t dest, uint32_t distance, uint32_t length) {
    uint8_t* to = window + dest;
    // A source behind the window's end (distance beyond dest) that lies wholly
    // in front of that end and apart from the bytes the blocks write is copied
    // in 32-byte blocks as well.
    const uint32_t src = (dest - distance) & kWindowMask;
    if (distance >= 16 && (distance <= dest ||
                           (src >= dest + length + kCopySlack && src + length + kCopySlack <= kWindowSize))) {
        // 16-byte blocks, one after the other: every block reads bytes in
        // front of the bytes it writes, final by then (or, for a source behind
        // the window's end, bytes apart from them). The first two blocks are
        // copied whatever the length, without a branch on it; what a block
        // takes from behind the match's end lands there too and is put back.
        const uint8_t* from = window + src;
        const Block16 saved0 = LoadBlock16(to + length);
        const Block16 saved1 = LoadBlock16(to + length + 16);
        StoreBlock16(to, LoadBlock16(from));
        StoreBlock16(to + 16, LoadBlock16(from + 16));
        for (uint32_t i = 32; i < length; i += 16) StoreBlock16(to + i, LoadBlock16(from + i));
        StoreBlock16(to + length, saved0);
        StoreBlock16(to + length + 16, saved1);
        return;
    }
    if (distance >= 8 && distance <= dest) {
        const uint8_t* from = to - distance;
        uint64_t saved;
        std::memcpy(&saved, to + length, 8);
        uint32_t i = 0;
        do {
            std::memcpy(to + i, from + i, 8);
            i += 8;
        } while (i < length);
        std::memcpy(to + length, &saved, 8);
        return;
    }
    FastCopyRare(window, dest, distance, length);
}

// The extra bits of a quick entry's symbol as a number, from the word whose
// top bits are the symbol's code: the last of the bits that the entry
// consumes, first bit highest. A quick entry consumes 1 to 31 bits.
inline uint32_t ExtraBitsOf(uint64_t buf, uint32_t entry) {
    const uint32_t consumed = static_cast<uint32_t>(buf >> (64 - (entry & 63)));
    return consumed & ((1u << ((entry >> 8) & 31)) - 1);
}

// Reads the bits of the step that started at bit `at` once more through the
// careful reads, for the lastPeek and lastSymbol that step leaves behind.
void ReplayStepReads(ExtractionContext* ctx, uint32_t at) {
    DecoderState* d = &ctx->decoder;
    d->inputPos = at >> 3;
    d->inputBit = at & 7;
    uint32_t s = DecodeSymbol(ctx, &d->mainTable);
    if (s >= kFirstMatchSymbol) {
        ReadExtra(ctx, LengthExtra[s - kFirstMatchSymbol]);
        uint32_t slot = DecodeSymbol(ctx, &d->distanceTable);
        ReadExtra(ctx, DistanceExtra[slot]);
    } else if (s >= kFirstShortSymbol) {
        ReadBits(ctx, ShortDistanceExtra[s - kFirstShortSymbol]);
    } else if (s >= kFirstRecentSymbol) {
        uint32_t r = DecodeSymbol(ctx, &d->recentLengthTable);
        ReadExtra(ctx, LengthExtra[r]);
    }
}

// Returns false when it ran no step. Compiled twice, for any CPU and with the
// BMI2 shifts where the CPU has them.
[[gnu::always_inline]] inline bool FastStepsBody(ExtractionContext* ctx) {
    DecoderState* d = &ctx->decoder;
    const uint32_t w0 = d->writePos;
    const int32_t left0 = ctx->unpackedLeft;
    if (w0 > kFastWindowLimit || left0 < 0 || d->inputEnd < 0 || d->inputPos > kStepRefillAt) return false;

    // The last writePos at which a step may start.
    uint32_t free = (d->flushedPos - w0) & kWindowMask;
    if (free == 0) free = kWindowSize;
    if (free < kFlushMargin) return false;
    uint32_t wLimit = kFastWindowLimit;
    if (w0 + free - kFlushMargin < wLimit) wLimit = w0 + free - kFlushMargin;
    if (static_cast<uint32_t>(left0) < wLimit - w0) wLimit = w0 + static_cast<uint32_t>(left0);
    // The last bit position at which a step may start: no refill, no overrun.
    uint32_t bLimit = kStepRefillAt * 8 + 7;
    if (static_cast<uint32_t>(d->inputEnd) * 8 < bLimit) bLimit = static_cast<uint32_t>(d->inputEnd) * 8;
    // A step that starts a literal run is taken only where the whole run would
    // pass the tests above: its literals start at most kLiteralRun bytes and
    // the first code plus kLiteralRun - 1 quick codes further on.
    if (wLimit < w0 + kRunBytes || bLimit < kRunBits) return false;
    const uint32_t wTop = wLimit - kRunBytes;
    const uint32_t bTop = bLimit - kRunBits;

    // The literal path's values are locals; the tables and the match history
    // are reached through d.
    const uint32_t recentCount0 = d->recentCount;
    uint8_t* const window = d->window;
    uint32_t w = w0;
    // The word: its `count` highest bits are the next bits of the input, the
    // bits below them the input's following bits, except for the zeros that
    // the steps since the last refill shifted in; `next` indexes the first
    // byte not wholly in the word. A refill loads the eight bytes from next
    // into all the bits below count and adds whole bytes up to 56 to 63 bits;
    // count stays below 64.
    uint64_t buf = 0;
    uint32_t count = 0;
    uint32_t next = d->inputPos;
    const uint8_t* const in = d->input;
// Keeps a loaded value where it is: the compiler may not move its load into
// the branches that use it.
#if defined(__GNUC__) || defined(__clang__)
#define TAVRIN_FAST_LOADED(x) __asm__("" : "+r"(x))
#else
#define TAVRIN_FAST_LOADED(x) ((void)0)
#endif
#define TAVRIN_FAST_REFILL()                        \
    do {                                            \
        buf |= LoadBigEndian64(in + next) >> count; \
        next += (count ^ 63) >> 3;                  \
        count |= 56;                                \
    } while (0)
    TAVRIN_FAST_REFILL();
    buf <<= d->inputBit;
    count -= d->inputBit;

    // At the top of the loop the word holds at least 41 bits, so the main
    // symbol's lookup needs no refill first and runs beside it. A quick entry
    // (primitives::QuickEntry) is the symbol above the code length, above the
    // bits of the code and its extra bits; shifting by the entry itself
    // consumes both. 0 marks a longer code.
    constexpr uint32_t kIndexShift = 64 - kQuickBits;
    constexpr uint32_t kLiteralEntries = (kRepeatSymbol << 16) - 1;  // entry - 1 below it: a literal
    // A refill leaves 64 input bits in the word, count of them not yet used
    // (count at least 56); each step shifts out what it takes. So after any
    // step, and after a literal (whose code may be a long one) and
    // kLiteralRun more with quick codes (at most kQuickBits each), the word's
    // top kQuickBits bits are still input bits: the next lookup can be made
    // before the next refill, and a run of literals needs none. count stays
    // at least 0.
    constexpr bool kLookUpWithoutRefill =
        kFastStepBits + kQuickBits <= 64 && kRunBits + kQuickBits + kQuickBits <= 64;
    static_assert(kLookUpWithoutRefill && kRunBits + kQuickBits <= 56,
                  "a lookup before a refill reads input bits");
    // The bits of the last step taken, 0 before the first: the step that the
    // careful reads replay at the end starts that many bits before the end.
    uint32_t lastBits = 0;
    // Steps that may still start without the test of the bit position: each
    // step, with the literal run behind a literal, takes at most kTopStepBits.
    uint32_t budget = 0;
    // Each step looks up the next step's entry as soon as its own bits are
    // consumed, ahead of its writes, so that a mispredicted branch in a copy
    // does not hold the next lookup back.
    uint32_t entry = d->mainTable.quick[buf >> kIndexShift];
    for (;;) {
        TAVRIN_FAST_REFILL();
    refilled:
        if (w > wTop) break;
        if (budget == 0) {
            // A refill moves next and count on together: the position stays.
            const uint32_t at = next * 8 - count;
            if (at > bTop) break;
            budget = (bTop - at) / kTopStepBits + 1;
        }
        budget--;

        if (entry == 0) {
            entry = primitives::LookUpLongEntry(&d->mainTable, static_cast<uint32_t>(buf >> 48) & 0xFFFE);
        }
        // The next main entry of a literal and the distance entry of a new
        // match both start at the bits behind the symbol (and the extra bits
        // of its length): both are loaded before the branch, so that a
        // mispredicted one does not hold back the load of the other.
        const uint64_t after = buf << (entry & 63);
        const uint32_t index = static_cast<uint32_t>(after >> kIndexShift);
        uint32_t nextEntry = d->mainTable.quick[index];
        uint32_t distanceEntry = d->distanceTable.quick[index];
        TAVRIN_FAST_LOADED(nextEntry);
        TAVRIN_FAST_LOADED(distanceEntry);
        if (entry - 1 < kLiteralEntries) {
            buf = after;
            count -= entry & 63;
            window[w++] = static_cast<uint8_t>(entry >> 16);
            lastBits = entry & 63;
            entry = nextEntry;
            // More literals with quick codes follow from the bits in the
            // word, without a refill: each takes at most kQuickBits bits, and
            // the word keeps the next lookup's bits for kLiteralRun of them.
            // So the refill, whose load waits for the bit count, leaves the
            // chain of lookups. The test at the top of the loop covered the
            // whole run (kRunBytes, kRunBits).
            for (uint32_t run = 0; run < kLiteralRun && entry - 1 < kLiteralEntries; run++) {
                buf <<= entry & 63;
                count -= entry & 63;
                window[w++] = static_cast<uint8_t>(entry >> 16);
                lastBits = entry & 63;
                entry = d->mainTable.quick[buf >> kIndexShift];
            }
            continue;
        }
        const uint32_t s = entry >> 16;
        if (s == kNewTablesSymbol) break;
        uint32_t extra = ExtraBitsOf(buf, entry);
        buf = after;
        count -= entry & 63;
        lastBits = entry & 63;

        uint32_t length;
        uint32_t distance;
        if (s >= kFirstMatchSymbol) {
            length = LengthBase[s - kFirstMatchSymbol] + kMinNewMatchCoded + extra;
            uint32_t e = distanceEntry;
            if (e == 0)
                e = primitives::LookUpLongEntry(&d->distanceTable, static_cast<uint32_t>(buf >> 48) & 0xFFFE);
            extra = ExtraBitsOf(buf, e);
            buf <<= e & 63;
            count -= e & 63;
            lastBits += e & 63;
            distance = DistanceBase[e >> 16] + 1 + extra;
            length += FastNewMatchBonus(distance);
        } else if (s >= kFirstShortSymbol) {
            distance = ShortDistanceBase[s - kFirstShortSymbol] + 1 + extra;
            length = kShortMatchLength;
        } else if (s >= kFirstRecentSymbol) {
            distance = d->recentDistances[(d->recentCount - (s - kRepeatSymbol)) & 3];
            uint32_t e = d->recentLengthTable.quick[buf >> kIndexShift];
            if (e == 0)
                e = primitives::LookUpLongEntry(&d->recentLengthTable,
                                                static_cast<uint32_t>(buf >> 48) & 0xFFFE);
            extra = ExtraBitsOf(buf, e);
            buf <<= e & 63;
            count -= e & 63;
            lastBits += e & 63;
            length = LengthBase[e >> 16] + kMinRecentCoded + extra;
            length += FastRecentMatchBonus(distance);
        } else {
            length = d->previousMatchLength;
            distance = d->previousMatchDistance;
        }
        // The next step's lookup, then the word back to at least 56 bits. The
        // lookup comes first so that it does not wait for the refill's load:
        // it needs no refill, as the word's top kQuickBits bits are input bits
        // after any step (kLookUpWithoutRefill).
        entry = d->mainTable.quick[buf >> kIndexShift];
        TAVRIN_FAST_REFILL();
        d->recentDistances[d->recentCount & 3] = distance;
        d->recentCount++;
        d->previousMatchDistance = distance;
        d->previousMatchLength = length;
        if (length != 0) FastCopy(window, w, distance, length);
        w += length;
        goto refilled;  // the word was refilled for the lookup
    }
#undef TAVRIN_FAST_REFILL
#undef TAVRIN_FAST_LOADED
    if (lastBits == 0) return false;

    const uint32_t end = next * 8 - count;
    d->writePos = w;
    ctx->unpackedLeft = left0 - static_cast<int32_t>(w - w0);
    if (d->recentCount != recentCount0) {
        d->matchDistance = d->previousMatchDistance;
        d->matchLength = static_cast<int32_t>(d->previousMatchLength);
    }
    ReplayStepReads(ctx, end - lastBits);
    d->inputPos = end >> 3;
    d->inputBit = end & 7;
    return true;
}

[[gnu::noinline]] bool RunFastStepsPortable(ExtractionContext* ctx) {
    return FastStepsBody(ctx);
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TAVRIN_FAST_STEPS_BMI2 1
[[gnu::noinline]] __attribute__((target("bmi2"))) bool RunFastStepsBmi2(ExtractionContext* ctx) {
    return FastStepsBody(ctx);
}

bool CpuHasBmi2() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & (1u << 8)) != 0;
}
#endif

// -1 until chosen; see ChooseFastLoop.
int gFastLoop = -1;

bool RunFastSteps(ExtractionContext* ctx) {
    if (gFastLoop < 0) ChooseFastLoop(kFastLoopAuto);
    switch (gFastLoop) {
        case kFastLoopOff:
            return false;
#ifdef TAVRIN_FAST_STEPS_BMI2
        case kFastLoopBmi2:
            return RunFastStepsBmi2(ctx);
#endif
        default:
            return RunFastStepsPortable(ctx);
    }
}

#endif

}  // namespace

#if !defined(TAVRIN_DECODER_PLAIN) && defined(TAVRIN_COMPACT_DECODER)
// The compact decoder (the setup's, built for size) has no fast loop.
int ChooseFastLoop(int) {
    return kFastLoopOff;
}
#elif !defined(TAVRIN_DECODER_PLAIN)
int ChooseFastLoop(int which) {
    if (which == kFastLoopAuto) {
        which = kFastLoopPortable;
#ifdef TAVRIN_FAST_STEPS_BMI2
        if (CpuHasBmi2()) which = kFastLoopBmi2;
#endif
    }
#ifdef TAVRIN_FAST_STEPS_BMI2
    if (which == kFastLoopBmi2 && !CpuHasBmi2()) which = kFastLoopPortable;
#else
    if (which == kFastLoopBmi2) which = kFastLoopPortable;
#endif
    gFastLoop = which;
    return which;
}
#endif

void AttachChannelTables(ExtractionContext* ctx) {
    for (uint32_t c = 0; c < kMaxChannels; c++)
        ctx->decoder.channelTables[c] = &ctx->decoder.channelTableStore[c];
}

void ResetDecoderState(ExtractionContext* ctx, uint32_t solid) {
    DecoderState* d = &ctx->decoder;
    d->inputBit = 0;
    d->inputPos = 0;
    if (solid) return;
    d->currentChannel = 0;
    std::memset(d->recentDistances, 0, sizeof d->recentDistances);
    d->recentCount = 0;
    d->previousMatchLength = 0;
    d->previousMatchDistance = 0;
    std::memset(d->window, 0, kWindowSize);
    std::memset(d->previousLengths, 0, kSavedLengthCount);
    d->flushedPos = 0;
    d->writePos = 0;
}

void CopyMatch(ExtractionContext* ctx) {
    DecoderState* d = &ctx->decoder;
    d->recentDistances[d->recentCount & 3] = d->matchDistance;
    d->previousMatchDistance = d->matchDistance;
    d->recentCount++;
    d->previousMatchLength = static_cast<uint32_t>(d->matchLength);
    ctx->unpackedLeft -= d->matchLength;
    if (d->matchLength <= 0) return;
    d->writePos = primitives::CopyWindowBytes(d->window, d->writePos, d->matchDistance,
                                              static_cast<uint32_t>(d->matchLength));
}

void FlushWindow(ExtractionContext* ctx) {
    DecoderState* d = &ctx->decoder;
    if (d->writePos < d->flushedPos) {
        WriteUnpackedData(ctx, d->window + d->flushedPos, (0 - d->flushedPos) & kWindowMask);
        WriteUnpackedData(ctx, d->window, d->writePos);
    } else {
        WriteUnpackedData(ctx, d->window + d->flushedPos, d->writePos - d->flushedPos);
    }
    d->flushedPos = d->writePos;
}

void UnpackMember(ExtractionContext* ctx, uint8_t* window, uint32_t solid) {
    DecoderState* d = &ctx->decoder;
    d->window = window;
    if (d->channelTables[0] == nullptr) AttachChannelTables(ctx);
    ResetDecoderState(ctx, solid);
    RefillInput(ctx, 1);
    if (!solid) ReadCodeTables(ctx);

    // Counts down to -1 for an exact stream; computed without signed overflow
    // for sizes that do not fit the signed field.
    ctx->unpackedLeft = static_cast<int32_t>(static_cast<uint32_t>(ctx->unpackedLeft) - 1u);
    while (ctx->unpackedLeft >= 0) {
        d->writePos &= kWindowMask;
        if (d->inputPos > kStepRefillAt) RefillInput(ctx, 0);
        if (InputOverrun(d)) break;
        if (((d->flushedPos - d->writePos) & kWindowMask) < kFlushMargin && d->flushedPos != d->writePos)
            FlushWindow(ctx);
#if !defined(TAVRIN_DECODER_PLAIN) && !defined(TAVRIN_COMPACT_DECODER)
        if (RunFastSteps(ctx)) continue;
#endif
        DecodeStep(ctx, DecodeSymbol(ctx, &d->mainTable));
    }
    ReadTrailingTables(ctx);
    FlushWindow(ctx);
}

TAVRIN_DECODER_END
