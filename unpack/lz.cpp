// LZ decoding of one member: Huffman-coded literals and matches over the 1 MiB
// sliding window, flushed in large spans to WriteUnpackedData. In a solid
// archive the window, the match history and the tables carry over from one
// member to the next; only the input starts afresh.
#include "unpack/lz.h"

#include <cstring>

#include "archive/context.h"
#include "archive/transfer.h"
#include "unpack/bit_input.h"
#include "unpack/huffman.h"
#include "unpack/tables.h"

namespace {

constexpr uint32_t kFlushMargin = 270;  // a step writes at most 260 bytes
static_assert(kFlushMargin > kMaxMatchLength, "a step never overwrites unflushed bytes");

}  // namespace

TAVRIN_DECODER_BEGIN

namespace {

uint32_t ReadExtra(ExtractionContext* ctx, uint32_t bits) {
    return bits != 0 ? ReadBits(ctx, bits) : 0;
}

void DecodeRecentMatch(ExtractionContext* ctx, uint32_t k) {
    DecoderState* d = &ctx->decoder;
    d->matchDistance = d->recentDistances[(d->recentCount - k) & 3];
    uint32_t r = DecodeSymbol(ctx, &d->recentLengthTable);
    uint32_t length = LengthBase[r] + kMinRecentCoded + ReadExtra(ctx, LengthExtra[r]);
    length += RecentMatchBonus(d->matchDistance);
    d->matchLength = static_cast<int32_t>(length);
    CopyMatch(ctx);
}

void DecodeShortMatch(ExtractionContext* ctx, uint32_t j) {
    DecoderState* d = &ctx->decoder;
    d->matchDistance = ShortDistanceBase[j] + 1 + ReadBits(ctx, ShortDistanceExtra[j]);
    d->matchLength = kShortMatchLength;
    CopyMatch(ctx);
}

void DecodeNewMatch(ExtractionContext* ctx, uint32_t j) {
    DecoderState* d = &ctx->decoder;
    uint32_t length = LengthBase[j] + kMinNewMatchCoded + ReadExtra(ctx, LengthExtra[j]);
    uint32_t slot = DecodeSymbol(ctx, &d->distanceTable);
    d->matchDistance = DistanceBase[slot] + 1 + ReadExtra(ctx, DistanceExtra[slot]);
    d->matchLength = static_cast<int32_t>(length + NewMatchBonus(d->matchDistance));
    CopyMatch(ctx);
}

void DecodeStep(ExtractionContext* ctx, uint32_t s) {
    DecoderState* d = &ctx->decoder;
    if (s < kRepeatSymbol) {
        d->window[d->writePos++] = static_cast<uint8_t>(s);
        ctx->unpackedLeft--;
    } else if (s >= kFirstMatchSymbol) {
        DecodeNewMatch(ctx, s - kFirstMatchSymbol);
    } else if (s == kNewTablesSymbol) {
        ReadCodeTables(ctx);
    } else if (s >= kFirstShortSymbol) {
        DecodeShortMatch(ctx, s - kFirstShortSymbol);
    } else if (s >= kFirstRecentSymbol) {
        DecodeRecentMatch(ctx, s - kRepeatSymbol);
    } else {
        d->matchLength = static_cast<int32_t>(d->previousMatchLength);
        d->matchDistance = d->previousMatchDistance;
        CopyMatch(ctx);
    }
}

// True once decoding has consumed bits beyond the packed bytes delivered for
// the member: the data is damaged or cut short, and nothing more can be read.
bool InputOverrun(const DecoderState* d) {
    int64_t consumedBits = int64_t{d->inputPos} * 8 + d->inputBit;
    return consumedBits > int64_t{d->inputEnd} * 8;
}

}  // namespace

void AttachChannelTables(ExtractionContext* ctx) {
    for (uint32_t c = 0; c < kMaxChannels; c++)
        ctx->decoder.channelTables[c] = &ctx->decoder.channelTableStore[c];
}

void ResetDecoderState(ExtractionContext* ctx, uint32_t solid) {
    DecoderState* d = &ctx->decoder;
    d->inputBit = 0;
    d->inputPos = 0;
    if (solid) return;
    d->currentChannel = 0;
    std::memset(d->recentDistances, 0, sizeof d->recentDistances);
    d->recentCount = 0;
    d->previousMatchLength = 0;
    d->previousMatchDistance = 0;
    std::memset(d->window, 0, kWindowSize);
    std::memset(d->previousLengths, 0, kSavedLengthCount);
    d->flushedPos = 0;
    d->writePos = 0;
}

void CopyMatch(ExtractionContext* ctx) {
    DecoderState* d = &ctx->decoder;
    d->recentDistances[d->recentCount & 3] = d->matchDistance;
    d->previousMatchDistance = d->matchDistance;
    d->recentCount++;
    d->previousMatchLength = static_cast<uint32_t>(d->matchLength);
    ctx->unpackedLeft -= d->matchLength;
    if (d->matchLength <= 0) return;
    d->writePos = primitives::CopyWindowBytes(d->window, d->writePos, d->matchDistance,
                                              static_cast<uint32_t>(d->matchLength));
}

void FlushWindow(ExtractionContext* ctx) {
    DecoderState* d = &ctx->decoder;
    if (d->writePos < d->flushedPos) {
        WriteUnpackedData(ctx, d->window + d->flushedPos, (0 - d->flushedPos) & kWindowMask);
        WriteUnpackedData(ctx, d->window, d->writePos);
    } else {
        WriteUnpackedData(ctx, d->window + d->flushedPos, d->writePos - d->flushedPos);
    }
    d->flushedPos = d->writePos;
}

void UnpackMember(ExtractionContext* ctx, uint8_t* window, uint32_t solid) {
    DecoderState* d = &ctx->decoder;
    d->window = window;
    if (d->channelTables[0] == nullptr) AttachChannelTables(ctx);
    ResetDecoderState(ctx, solid);
    RefillInput(ctx, 1);
    if (!solid) ReadCodeTables(ctx);

    // Counts down to -1 for an exact stream; computed without signed overflow
    // for sizes that do not fit the signed field.
    ctx->unpackedLeft = static_cast<int32_t>(static_cast<uint32_t>(ctx->unpackedLeft) - 1u);
    while (ctx->unpackedLeft >= 0) {
        d->writePos &= kWindowMask;
        if (d->inputPos > kStepRefillAt) RefillInput(ctx, 0);
        if (InputOverrun(d)) break;
        if (((d->flushedPos - d->writePos) & kWindowMask) < kFlushMargin && d->flushedPos != d->writePos)
            FlushWindow(ctx);
        DecodeStep(ctx, DecodeSymbol(ctx, &d->mainTable));
    }
    ReadTrailingTables(ctx);
    FlushWindow(ctx);
}

TAVRIN_DECODER_END
