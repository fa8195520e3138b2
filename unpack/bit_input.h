// Bit input of the RAR 2.0 decoder: the 8192-byte input buffer with its
// 32-byte carry-over refills, read most significant bit first. The read
// primitives never test for the end of the data: their callers refill at fixed
// thresholds that keep every read inside the buffer. They are inline because
// the decoder calls them for every symbol.
#pragma once

#include <cstdint>

#include "archive/context.h"

void RefillInput(ExtractionContext* ctx, int first);

// The next 16 bits, first bit highest; also kept in lastPeek.
inline uint32_t PeekBits(ExtractionContext* ctx) {
    DecoderState* d = &ctx->decoder;
    const uint8_t* p = d->input + d->inputPos;
    uint32_t word = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    d->lastPeek = (word << d->inputBit) >> 16;
    return d->lastPeek;
}

inline void ConsumeBits(ExtractionContext* ctx, uint32_t n) {
    DecoderState* d = &ctx->decoder;
    uint32_t bits = d->inputBit + n;
    d->inputPos += bits >> 3;
    d->inputBit = bits & 7;
}

inline uint32_t ReadBits(ExtractionContext* ctx, uint32_t n) {
    uint32_t value = PeekBits(ctx) >> (16 - n);
    ConsumeBits(ctx, n);
    return value;
}
