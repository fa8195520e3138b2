// Canonical Huffman decode tables built from code-length lists.
#pragma once

#include <cstdint>

#include "unpack/bit_input.h"
#include "unpack/decoder_state.h"
#include "unpack/primitives.h"

TAVRIN_DECODER_BEGIN

void BuildDecodeTable(const uint8_t* lengths, DecodeTable* table, uint32_t count);

// Consumes one code and returns its symbol (also kept in lastSymbol).
inline uint32_t DecodeSymbol(ExtractionContext* ctx, const DecodeTable* table) {
    // The low bit is cleared so that an all-ones peek still falls below a
    // limit capped at 0xFFFF.
    uint32_t v = PeekBits(ctx) & 0xFFFE;
    uint32_t entry = primitives::LookUpCode(table, v);
    ConsumeBits(ctx, entry >> 16);
    ctx->decoder.lastSymbol = entry & 0xFFFF;
    return ctx->decoder.lastSymbol;
}

TAVRIN_DECODER_END
