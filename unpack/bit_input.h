// Bit input of the RAR 2.0 decoder: the 8192-byte input buffer with its
// 32-byte carry-over refills, read most significant bit first. The read
// primitives never test for the end of the data: their callers refill at fixed
// thresholds that keep every read inside the buffer. They are inline because
// the decoder calls them for every symbol.
#pragma once

#include <cstdint>

#include "archive/context.h"
#include "unpack/primitives.h"

// Refill thresholds: each caller refills once inputPos has passed its
// threshold, then consumes at most the given number of bits before its last
// peek until it tests again.
// A step of the LZ loop: main symbol 15 + length bits 5 + distance symbol 15,
// then distance bits 16 (51 in all).
constexpr uint32_t kStepRefillAt = 8162;
constexpr uint32_t kStepBitsBeforeLastPeek = 15 + 5 + 15;
// A table header before its list: 2 flag bits + 2 channel bits + 18 lengths
// of 4 bits, then the 19th length (80 in all).
constexpr uint32_t kHeaderRefillAt = 8167;
constexpr uint32_t kHeaderBitsBeforeLastPeek = 2 + 2 + 18 * 4;
// One entry of a code-length list: symbol 15, then run bits 7 (22 in all).
constexpr uint32_t kListRefillAt = 8187;
constexpr uint32_t kListBitsBeforeLastPeek = 15;

// True when every peek of a caller with this threshold reads inside the
// buffer: the test passes with inputPos at most refillAt and inputBit at most
// 7, and the last peek starts at most `bits` bits later.
constexpr bool PeeksStayInBuffer(uint32_t refillAt, uint32_t bits) {
    return (refillAt * 8 + 7 + bits) / 8 + kPeekBytes <= kInputBufferSize;
}

// True when a refill at this threshold finds every unread bit in the last
// kInputCarry bytes, the bytes it carries to the front.
constexpr bool RefillCarriesUnreadBits(uint32_t refillAt) {
    return refillAt + 1 >= kInputBufferSize - kInputCarry;
}

static_assert(kInputBufferSize % kInputCarry == 0,
              "inputPos mod kInputCarry is the index a carried byte moves to");
static_assert(PeeksStayInBuffer(kStepRefillAt, kStepBitsBeforeLastPeek) &&
                  PeeksStayInBuffer(kHeaderRefillAt, kHeaderBitsBeforeLastPeek) &&
                  PeeksStayInBuffer(kListRefillAt, kListBitsBeforeLastPeek),
              "no peek reads past the input buffer");
static_assert(RefillCarriesUnreadBits(kStepRefillAt) && RefillCarriesUnreadBits(kHeaderRefillAt) &&
                  RefillCarriesUnreadBits(kListRefillAt),
              "a refill keeps every unread bit");

TAVRIN_DECODER_BEGIN

void RefillInput(ExtractionContext* ctx, int first);

// The next 16 bits, first bit highest; also kept in lastPeek.
inline uint32_t PeekBits(ExtractionContext* ctx) {
    DecoderState* d = &ctx->decoder;
    d->lastPeek = primitives::Peek16(d->input + d->inputPos, d->inputBit);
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

TAVRIN_DECODER_END
