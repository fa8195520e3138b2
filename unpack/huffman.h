// Canonical Huffman decode tables built from code-length lists.
#pragma once

#include <cstdint>

#include "unpack/bit_input.h"
#include "unpack/decoder_state.h"

void BuildDecodeTable(const uint8_t* lengths, DecodeTable* table, uint32_t count);

// Decodes a code longer than kQuickBits bits; v is the masked peek.
uint32_t DecodeLongSymbol(ExtractionContext* ctx, const DecodeTable* table, uint32_t v);

// Consumes one code and returns its symbol (also kept in lastSymbol). Codes of
// up to kQuickBits bits take one lookup; the quick table is built so that it
// gives exactly what the limit comparisons give.
inline uint32_t DecodeSymbol(ExtractionContext* ctx, const DecodeTable* table) {
    // The low bit is cleared so that an all-ones peek still falls below a
    // limit capped at 0xFFFF.
    uint32_t v = PeekBits(ctx) & 0xFFFE;
    uint32_t entry = table->quick[v >> (16 - kQuickBits)];
    if (entry == 0) return DecodeLongSymbol(ctx, table, v);
    ConsumeBits(ctx, entry >> 16);
    ctx->decoder.lastSymbol = entry & 0xFFFF;
    return ctx->decoder.lastSymbol;
}
