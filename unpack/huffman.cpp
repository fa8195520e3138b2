// Canonical Huffman decoding: a table of 15 left-aligned limits finds the code
// length of the next 16 bits, and the symbol is looked up from the length's
// first index. Over-full and incomplete codes are accepted as they come; an
// index outside the table falls back to its first entry.
#include "unpack/huffman.h"

#include "archive/context.h"

namespace {

// The code length of a left-aligned 16-bit value: the smallest L in first..14
// with v < limits[L], else 15. The limits never decrease.
uint32_t CodeLength(const uint32_t* limits, uint32_t v, uint32_t first) {
    uint32_t len = first;
    while (len < 15 && v >= limits[len]) len++;
    return len;
}

// The symbol of a code of length len that starts the value v.
uint32_t SymbolAt(const DecodeTable* table, uint32_t v, uint32_t len) {
    uint32_t index = table->starts[len] + ((v - table->limits[len - 1]) >> (16 - len));
    if (index >= table->symbolCount) index = 0;
    return table->symbols[index];
}

// For every value of the first kQuickBits bits: the symbol and length when the
// code is that short. For such a code the comparisons with limits[1..len] and
// the index depend only on the first len bits: each of those limits is a
// multiple of 2^(16 - len) or capped at 0xFFFF, above every masked peek.
void BuildQuickTable(DecodeTable* table) {
    const uint32_t shift = 16 - kQuickBits;
    for (uint32_t prefix = 0; prefix < (1u << kQuickBits); prefix++) {
        uint32_t v = prefix << shift;
        uint32_t len = CodeLength(table->limits, v, 1);
        table->quick[prefix] = len <= kQuickBits ? (len << 16) | SymbolAt(table, v, len) : 0;
    }
}

}  // namespace

void BuildDecodeTable(const uint8_t* lengths, DecodeTable* table, uint32_t count) {
    uint32_t lengthCount[16] = {};
    for (uint32_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
    lengthCount[0] = 0;

    uint32_t next[16];
    table->limits[0] = 0;
    table->starts[0] = 0;
    next[0] = 0;
    uint32_t n = 0;
    for (uint32_t len = 1; len < 16; len++) {
        n = (n + lengthCount[len]) * 2;
        uint32_t limit = n << (15 - len);
        table->limits[len] = limit > 0xFFFF ? 0xFFFF : limit;
        table->starts[len] = table->starts[len - 1] + lengthCount[len - 1];
        next[len] = table->starts[len];
    }
    for (uint32_t i = 0; i < count; i++) {
        uint32_t len = lengths[i] & 15;
        if (len != 0) table->symbols[next[len]++] = i;
    }
    table->symbolCount = count;
    BuildQuickTable(table);
}

uint32_t DecodeLongSymbol(ExtractionContext* ctx, const DecodeTable* table, uint32_t v) {
    uint32_t len = CodeLength(table->limits, v, kQuickBits + 1);
    ConsumeBits(ctx, len);
    ctx->decoder.lastSymbol = SymbolAt(table, v, len);
    return ctx->decoder.lastSymbol;
}
