// Canonical Huffman decoding: a table of 15 left-aligned limits finds the code
// length of the next 16 bits, and the symbol is looked up from the length's
// first index. Over-full and incomplete codes are accepted as they come; an
// index outside the table falls back to its first entry.
#include "unpack/huffman.h"

#include "archive/context.h"
#include "unpack/bit_input.h"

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
}

// The code length of a left-aligned 16-bit value: the smallest L in 1..14 with
// v < limits[L], else 15. Written as a fixed tree of four comparisons.
static uint32_t CodeLength(const uint32_t* limits, uint32_t v) {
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

uint32_t DecodeSymbol(ExtractionContext* ctx, const DecodeTable* table) {
    // The low bit is cleared so that an all-ones peek still falls below a
    // limit capped at 0xFFFF.
    uint32_t v = PeekBits(ctx) & 0xFFFE;
    uint32_t len = CodeLength(table->limits, v);
    ConsumeBits(ctx, len);
    uint32_t index = table->starts[len] + ((v - table->limits[len - 1]) >> (16 - len));
    if (index >= table->symbolCount) index = 0;
    ctx->decoder.lastSymbol = table->symbols[index];
    return ctx->decoder.lastSymbol;
}
