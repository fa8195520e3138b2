// Refills of the input buffer: the member's packed bytes pass through the
// 8192-byte buffer in DecoderState.
#include "unpack/bit_input.h"

#include <cstring>

#include "archive/context.h"
#include "archive/transfer.h"

TAVRIN_DECODER_BEGIN

void RefillInput(ExtractionContext* ctx, int first) {
    DecoderState* d = &ctx->decoder;
    if (first) {
        uint32_t n = ReadPackedData(ctx, d->input, kInputBufferSize);
        d->inputValid = n;
        d->inputEnd = static_cast<int32_t>(n);
        d->inputPos = 0;
        return;
    }
    // Callers refill only once inputPos has passed their threshold, so the
    // unread bits all lie in the last kInputCarry bytes; they move to the front.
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

TAVRIN_DECODER_END
