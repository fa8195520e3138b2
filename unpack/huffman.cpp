// Canonical Huffman decoding: a table of 15 left-aligned limits finds the code
// length of the next 16 bits, and the symbol is looked up from the length's
// first index (primitives.h). Over-full and incomplete codes are accepted as
// they come; an index outside the table falls back to its first entry.
#include "unpack/huffman.h"

#include "archive/context.h"

TAVRIN_DECODER_BEGIN

void BuildDecodeTable(const uint8_t* lengths, DecodeTable* table, uint32_t count) {
    uint32_t lengthCount[kMaxCodeLength + 1] = {};
    for (uint32_t i = 0; i < count; i++) lengthCount[lengths[i] & kMaxCodeLength]++;
    lengthCount[0] = 0;

    uint32_t next[kMaxCodeLength + 1];
    table->limits[0] = 0;
    table->starts[0] = 0;
    next[0] = 0;
    uint32_t n = 0;
    for (uint32_t len = 1; len <= kMaxCodeLength; len++) {
        n = (n + lengthCount[len]) * 2;
        uint32_t limit = n << (15 - len);
        table->limits[len] = limit > 0xFFFF ? 0xFFFF : limit;
        table->starts[len] = table->starts[len - 1] + lengthCount[len - 1];
        next[len] = table->starts[len];
    }
    for (uint32_t i = 0; i < count; i++) {
        uint32_t len = lengths[i] & kMaxCodeLength;
        if (len != 0) table->symbols[next[len]++] = i;
    }
    table->symbolCount = count;
    primitives::PrepareLookup(table);
}

TAVRIN_DECODER_END
