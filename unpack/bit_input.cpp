// Bit input: the member's packed bytes pass through the 8192-byte buffer in
// DecoderState and are read most significant bit first. The read primitives
// never test for the end of the data; their callers refill at fixed thresholds
// that keep every read inside the buffer.
#include "unpack/bit_input.h"

#include <cstring>

#include "archive/context.h"
#include "archive/transfer.h"

void RefillInput(ExtractionContext* ctx, int first) {
    DecoderState* d = &ctx->decoder;
    if (first) {
        uint32_t n = ReadPackedData(ctx, d->input, kInputBufferSize);
        d->inputValid = n;
        d->inputEnd = static_cast<int32_t>(n);
        d->inputPos = 0;
        return;
    }
    // The caller refills only once inputPos has passed 8162, so the unread
    // bits all lie in the last 32 bytes; they move to the front.
    const uint32_t kept = kInputBufferSize - kInputCarry;
    std::memmove(d->input, d->input + kept, kInputCarry);
    d->inputPos %= kInputCarry;
    uint32_t n = ReadPackedData(ctx, d->input + kInputCarry, kept);
    if (n > 0) {
        d->inputValid = n + kInputCarry;
        d->inputEnd = static_cast<int32_t>(n + kInputCarry);
    } else {
        d->inputValid = d->inputPos;
        d->inputEnd -= static_cast<int32_t>(kept);
    }
}

uint32_t PeekBits(ExtractionContext* ctx) {
    DecoderState* d = &ctx->decoder;
    const uint8_t* p = d->input + d->inputPos;
    uint32_t bits = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    d->lastPeek = (bits >> (8 - d->inputBit)) & 0xFFFF;
    return d->lastPeek;
}

void ConsumeBits(ExtractionContext* ctx, uint32_t n) {
    DecoderState* d = &ctx->decoder;
    uint32_t bits = d->inputBit + n;
    d->inputPos += bits >> 3;
    d->inputBit = bits & 7;
}

uint32_t ReadBits(ExtractionContext* ctx, uint32_t n) {
    uint32_t value = PeekBits(ctx) >> (16 - n);
    ConsumeBits(ctx, n);
    return value;
}
