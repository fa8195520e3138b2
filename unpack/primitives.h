// The decoder's three primitives, each in two forms: the bit peek, the
// lookup of a code's length and symbol, and the match copy.
//
// The sources of unpack/ compile in two variants. By default they give the
// product decoder with the fast forms below, in the global namespace. With
// TAVRIN_DECODER_PLAIN defined before the first include, the same sources give
// the plain decoder in namespace reference, with forms that follow the
// format's algorithm step by step: a three-byte peek, the code length found by
// comparisons with the limits, and a byte-by-byte copy through the window mask.
// Nothing else differs between the two, so a comparison of their outputs and
// states checks exactly the fast forms against the plain ones.
#pragma once

#include <cstdint>
#include <cstring>

#include "unpack/decoder_state.h"

#ifdef TAVRIN_DECODER_PLAIN
#define TAVRIN_DECODER_BEGIN namespace reference {
#define TAVRIN_DECODER_END }
#else
#define TAVRIN_DECODER_BEGIN
#define TAVRIN_DECODER_END
#endif

TAVRIN_DECODER_BEGIN
namespace primitives {

// ---- bit peek

// The 16 bits that follow the first `bit` (0..7) bits of p[0], first bit
// highest.
inline uint32_t Peek16(const uint8_t* p, uint32_t bit) {
#ifdef TAVRIN_DECODER_PLAIN
    // The three bytes that hold the 16 bits at any bit offset.
    uint32_t bits = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    return (bits >> (8 - bit)) & 0xFFFF;
#else
    // One 32-bit word, so that a single shift pair drops the consumed bits
    // and keeps 16; the fourth byte may lie in the guard behind the buffer.
    static_assert(kPeekBytes + kInputGuard >= 4, "a four-byte load stays inside input");
    uint32_t word = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    return (word << bit) >> 16;
#endif
}

// ---- code lookup

// The symbol of a code of length len that starts the masked peek v; an index
// outside the table falls back to its first entry.
inline uint32_t SymbolAt(const DecodeTable* table, uint32_t v, uint32_t len) {
    uint32_t index = table->starts[len] + ((v - table->limits[len - 1]) >> (16 - len));
    if (index >= table->symbolCount) index = 0;
    return table->symbols[index];
}

#ifdef TAVRIN_DECODER_PLAIN

// The code length of a masked peek v: the smallest L in 1..14 with
// v < limits[L], else 15. Written as a fixed tree of four comparisons.
inline uint32_t CodeLength(const uint32_t* limits, uint32_t v) {
    if (v < limits[8]) {
        if (v < limits[4]) {
            if (v < limits[2]) return v < limits[1] ? 1 : 2;
            return v < limits[3] ? 3 : 4;
        }
        if (v < limits[6]) return v < limits[5] ? 5 : 6;
        return v < limits[7] ? 7 : 8;
    }
    if (v < limits[12]) {
        if (v < limits[10]) return v < limits[9] ? 9 : 10;
        return v < limits[11] ? 11 : 12;
    }
    if (v < limits[14]) return v < limits[13] ? 13 : 14;
    return 15;
}

// Nothing beyond the limits, starts and symbols.
inline void PrepareLookup(DecodeTable*) {}

// The length of the code that starts the masked peek v, in the bits above 16,
// and its symbol in the low 16 bits.
inline uint32_t LookUpCode(const DecodeTable* table, uint32_t v) {
    uint32_t len = CodeLength(table->limits, v);
    return (len << 16) | SymbolAt(table, v, len);
}

#else

// The code length of a masked peek v: the smallest L in first..14 with
// v < limits[L], else 15. The limits never decrease.
inline uint32_t CodeLength(const uint32_t* limits, uint32_t v, uint32_t first) {
    uint32_t len = first;
    while (len < kMaxCodeLength && v >= limits[len]) len++;
    return len;
}

// The extra bits that follow a symbol in the stream and that the fast step
// loop consumes together with its code: a table's alphabet size tells which
// table it is (298 main, 48 distance, 28 recent length; others have none).
constexpr uint32_t ExtraBitsAfter(uint32_t symbolCount, uint32_t symbol) {
    if (symbolCount == kMainSymbols) {
        if (symbol >= kFirstMatchSymbol) return LengthExtra[symbol - kFirstMatchSymbol];
        if (symbol >= kFirstShortSymbol && symbol < kNewTablesSymbol)
            return ShortDistanceExtra[symbol - kFirstShortSymbol];
        return 0;
    }
    if (symbolCount == kDistanceSymbols) return DistanceExtra[symbol];
    if (symbolCount == kRecentLengthSymbols) return LengthExtra[symbol];
    return 0;
}

// A quick entry: the symbol in bits 16..31, the count of extra bits after the
// symbol in bits 8..12 and in bits 0..5 the code length plus that count, the
// bits the fast loop shifts out at once. The extra bits are then the low bits
// of the consumed ones, with no need to know where the code ends.
constexpr uint32_t PackQuickEntry(uint32_t symbol, uint32_t len, uint32_t extra) {
    return (symbol << 16) | (extra << 8) | (len + extra);
}
inline uint32_t QuickEntry(uint32_t symbolCount, uint32_t symbol, uint32_t len) {
    return PackQuickEntry(symbol, len, ExtraBitsAfter(symbolCount, symbol));
}
static_assert(kMaxCodeLength + 16 < 64 && kMainSymbols <= 0xFFFF, "a quick entry's fields stay apart");
// The code length of a quick entry.
inline uint32_t QuickCodeLength(uint32_t entry) {
    return (entry & 63) - ((entry >> 8) & 31);
}

#ifndef TAVRIN_COMPACT_DECODER
// ExtraBitsAfter of every symbol, one row per alphabet: main, distance, recent
// length, and a row of zeros for the alphabets without extra bits. A table's
// build looks its symbols up in its row instead of testing each.
struct ExtraBitsRows {
    uint8_t bits[kMainSymbols + kDistanceSymbols + kRecentLengthSymbols + kMaxTableSymbols];
};
constexpr uint32_t kDistanceExtraRow = kMainSymbols;
constexpr uint32_t kRecentExtraRow = kDistanceExtraRow + kDistanceSymbols;
constexpr uint32_t kNoExtraRow = kRecentExtraRow + kRecentLengthSymbols;
constexpr ExtraBitsRows MakeExtraBitsRows() {
    ExtraBitsRows rows{};
    for (uint32_t s = 0; s < kMainSymbols; s++)
        rows.bits[s] = static_cast<uint8_t>(ExtraBitsAfter(kMainSymbols, s));
    for (uint32_t s = 0; s < kDistanceSymbols; s++)
        rows.bits[kDistanceExtraRow + s] = static_cast<uint8_t>(ExtraBitsAfter(kDistanceSymbols, s));
    for (uint32_t s = 0; s < kRecentLengthSymbols; s++)
        rows.bits[kRecentExtraRow + s] = static_cast<uint8_t>(ExtraBitsAfter(kRecentLengthSymbols, s));
    return rows;
}
inline constexpr ExtraBitsRows kExtraBitsRows = MakeExtraBitsRows();

// The row of kExtraBitsRows for a table with this many symbols.
inline const uint8_t* ExtraBitsRow(uint32_t symbolCount) {
    switch (symbolCount) {
        case kMainSymbols:
            return kExtraBitsRows.bits;
        case kDistanceSymbols:
            return kExtraBitsRows.bits + kDistanceExtraRow;
        case kRecentLengthSymbols:
            return kExtraBitsRows.bits + kRecentExtraRow;
        default:
            return kExtraBitsRows.bits + kNoExtraRow;
    }
}
#endif

// For every value of the first kQuickBits bits: the symbol and length when the
// code is that short. For such a code the comparisons with limits[1..len] and
// the index depend only on the first len bits: each of those limits is a
// multiple of 2^(16 - len) or capped at 0xFFFF, above every masked peek. The
// limits never decrease, so the prefixes of each length form one run: the
// smallest L with v < limits[L] is L for v from limits[L - 1] on.
//
// Within the run of a length len the index grows by one every
// 2^(kQuickBits - len) prefixes. The run starts and ends on such a block's
// bounds: an uncapped limits[L] is the code count times 2^(16 - L) (an even
// count times 2^(15 - L)), and a capped one puts the bound at the table's end.
// So each code's entry is made once and stored over its whole block. A run
// that does not end at the table's end starts at limits[len - 1] itself, a
// multiple of the block: its first index is starts[len], and each block takes
// the next one, as SymbolAt finds them. (The setup's compact build, built for
// size, computes the extra bits per symbol instead of keeping the rows.) A run holds no more blocks than
// codes of its length, so the index stays inside the table; SymbolAt's bound is kept as a guard all the same.
inline void PrepareLookup(DecodeTable* table) {
    const uint32_t shift = 16 - kQuickBits;
    const uint32_t count = table->symbolCount;
#ifndef TAVRIN_COMPACT_DECODER
    const uint8_t* const extra = ExtraBitsRow(count);
#endif
    uint32_t prefix = 0;
    for (uint32_t len = 1; len <= kQuickBits; len++) {
        uint32_t end = (table->limits[len] + (1u << shift) - 1) >> shift;
        if (end > (1u << kQuickBits)) end = 1u << kQuickBits;
        const uint32_t block = 1u << (kQuickBits - len);
        for (uint32_t index = table->starts[len]; prefix < end; index++) {
            const uint32_t symbol = table->symbols[index < count ? index : 0];
#ifdef TAVRIN_COMPACT_DECODER
            const uint32_t entry = QuickEntry(count, symbol, len);
#else
            const uint32_t entry = PackQuickEntry(symbol, len, extra[symbol]);
#endif
            for (const uint32_t stop = prefix + block; prefix < stop; prefix++) table->quick[prefix] = entry;
        }
    }
    for (; prefix < (1u << kQuickBits); prefix++) table->quick[prefix] = 0;
}

// Codes longer than kQuickBits bits: rare, and kept out of the callers' loops.
[[gnu::noinline]] inline uint32_t LookUpLongCode(const DecodeTable* table, uint32_t v) {
    uint32_t len = CodeLength(table->limits, v, kQuickBits + 1);
    return (len << 16) | SymbolAt(table, v, len);
}

// As the plain lookup: the code length above 16 bits, the symbol below. Codes
// of up to kQuickBits bits take one load from the quick table.
inline uint32_t LookUpCode(const DecodeTable* table, uint32_t v) {
    uint32_t entry = table->quick[v >> (16 - kQuickBits)];
    return entry != 0 ? (QuickCodeLength(entry) << 16) | (entry >> 16) : LookUpLongCode(table, v);
}

// The quick entry of a code longer than kQuickBits bits.
inline uint32_t LookUpLongEntry(const DecodeTable* table, uint32_t v) {
    uint32_t code = LookUpLongCode(table, v);
    return QuickEntry(table->symbolCount, code & 0xFFFF, code >> 16);
}

#endif

// ---- match copy

// Copies length bytes (at least 1) to window[dest] onwards from distance bytes
// back, as a byte-by-byte forward copy through the window mask does: a
// distance shorter than the length repeats the last distance bytes. dest is
// below kWindowSize. Returns the window index behind the copy.
inline uint32_t CopyWindowBytes(uint8_t* window, uint32_t dest, uint32_t distance, uint32_t length) {
#ifdef TAVRIN_DECODER_PLAIN
    for (uint32_t n = length; n > 0; n--) {
        window[dest] = window[(dest - distance) & kWindowMask];
        dest = (dest + 1) & kWindowMask;
    }
    return dest;
#else
    const uint32_t end = (dest + length) & kWindowMask;
    uint32_t src = (dest - distance) & kWindowMask;
    if (dest + length <= kWindowSize && src + length <= kWindowSize) {
        if (src > dest || distance >= length) {
            // The source lies ahead of the destination, or wholly behind it:
            // a forward copy reads no byte that it has written.
            std::memmove(window + dest, window + src, length);
            return end;
        }
        if (distance >= 8) {
            // Every 8-byte block reads bytes that are final by then.
            uint32_t i = 0;
            for (; i + 8 <= length; i += 8) std::memcpy(window + dest + i, window + src + i, 8);
            for (; i < length; i++) window[dest + i] = window[src + i];
            return end;
        }
        for (uint32_t i = 0; i < length; i++) window[dest + i] = window[src + i];
        return end;
    }
    for (uint32_t i = 0; i < length; i++) {
        window[dest] = window[src];
        dest = (dest + 1) & kWindowMask;
        src = (src + 1) & kWindowMask;
    }
    return end;
#endif
}

}  // namespace primitives
TAVRIN_DECODER_END
