// The plain decoder, kept as the reference for the fast one (see the header).
#include "reference/reference_decoder.h"

#include <cstring>

#include "archive/context.h"
#include "archive/transfer.h"

// The product's; declared alone so that argument-dependent lookup finds no
// product twin of the functions below.
void AttachChannelTables(ExtractionContext* ctx);

namespace reference {

// ---- bit input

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

// ---- Huffman tables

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

// ---- table headers

constexpr uint32_t kHeaderRefillAt = 8167;
constexpr uint32_t kListRefillAt = 8187;

constexpr uint32_t kAudioBit = 0x8000;
constexpr uint32_t kKeepBit = 0x4000;

// Fills list[start, start+count) with value, cut at the end of the list.
static uint32_t FillRun(uint8_t* list, uint32_t start, uint32_t count, uint8_t value,
                        uint32_t size) {
    uint32_t end = start + count < size ? start + count : size;
    for (uint32_t i = start; i < end; i++) list[i] = value;
    return end;
}

// Reads the code-length list of `size` entries into list, which holds the
// previous lengths on entry.
static void ReadLengthList(ExtractionContext* ctx, uint8_t* list, uint32_t size) {
    DecoderState* d = &ctx->decoder;
    uint32_t i = 0;
    while (i < size) {
        if (d->inputPos > kListRefillAt) RefillInput(ctx, 0);
        uint32_t s = DecodeSymbol(ctx, &d->lengthCodeTable);
        if (s < 16) {
            list[i] = static_cast<uint8_t>((s + d->previousLengths[i]) & 15);
            i++;
        } else if (s == 16) {
            // Repeats the entry just produced; at the list's start there is
            // none, and the run repeats 0.
            uint8_t value = i > 0 ? list[i - 1] : 0;
            i = FillRun(list, i, 3 + ReadBits(ctx, 2), value, size);
        } else if (s == 17) {
            i = FillRun(list, i, 3 + ReadBits(ctx, 3), 0, size);
        } else {
            i = FillRun(list, i, 11 + ReadBits(ctx, 7), 0, size);
        }
    }
}

static void BuildBlockTables(DecoderState* d, const uint8_t* list) {
    if (d->audioFlag) {
        for (int32_t c = 0; c < d->channelCount; c++)
            BuildDecodeTable(list + c * kChannelSymbols, d->channelTables[c], kChannelSymbols);
        return;
    }
    BuildDecodeTable(list, &d->mainTable, kMainSymbols);
    BuildDecodeTable(list + kMainSymbols, &d->distanceTable, kDistanceSymbols);
    BuildDecodeTable(list + kMainSymbols + kDistanceSymbols, &d->recentLengthTable,
                     kRecentLengthSymbols);
}

void ReadCodeTables(ExtractionContext* ctx) {
    DecoderState* d = &ctx->decoder;
    if (d->inputPos > kHeaderRefillAt) RefillInput(ctx, 0);

    uint32_t header = PeekBits(ctx);
    d->audioFlag = header & kAudioBit;
    if ((header & kKeepBit) == 0) std::memset(d->previousLengths, 0, kSavedLengthCount);
    ConsumeBits(ctx, 2);

    uint32_t size = kLzListSize;
    if (d->audioFlag) {
        d->channelCount = static_cast<int32_t>((d->lastPeek >> 12) & 3) + 1;
        if (d->currentChannel >= d->channelCount) d->currentChannel = 0;
        ConsumeBits(ctx, 2);
        size = static_cast<uint32_t>(d->channelCount) * kChannelSymbols;
    }

    uint8_t codeLengths[kLengthCodeSymbols];
    for (uint32_t j = 0; j < kLengthCodeSymbols; j++)
        codeLengths[j] = static_cast<uint8_t>(ReadBits(ctx, 4));
    BuildDecodeTable(codeLengths, &d->lengthCodeTable, kLengthCodeSymbols);

    // Entries beyond this header's list keep their saved values.
    uint8_t list[kSavedLengthCount];
    std::memcpy(list, d->previousLengths, kSavedLengthCount);
    ReadLengthList(ctx, list, size);
    BuildBlockTables(d, list);
    std::memcpy(d->previousLengths, list, kSavedLengthCount);
}

void ReadTrailingTables(ExtractionContext* ctx) {
    DecoderState* d = &ctx->decoder;
    // Only when at least five bytes of the member remain from the current one.
    if (d->inputValid < d->inputPos + 5) return;
    if (d->audioFlag) {
        if (DecodeSymbol(ctx, d->channelTables[d->currentChannel]) == kAudioNewTablesSymbol)
            ReadCodeTables(ctx);
    } else {
        if (DecodeSymbol(ctx, &d->mainTable) == kNewTablesSymbol) ReadCodeTables(ctx);
    }
}

// ---- LZ decoding

namespace {

constexpr uint32_t kStepRefillAt = 8162;  // a step reads at most 51 bits
constexpr uint32_t kFlushMargin = 270;    // a step writes at most 260 bytes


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

    uint8_t* window = d->window;
    uint32_t dest = d->writePos;
    uint32_t src = dest - d->matchDistance;
    for (int32_t n = d->matchLength; n > 0; n--) {
        window[dest] = window[src & kWindowMask];
        dest = (dest + 1) & kWindowMask;
        src++;
    }
    d->writePos = dest;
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
    if (d->channelTables[0] == nullptr) ::AttachChannelTables(ctx);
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
        if (((d->flushedPos - d->writePos) & kWindowMask) < kFlushMargin &&
            d->flushedPos != d->writePos)
            FlushWindow(ctx);
        DecodeStep(ctx, DecodeSymbol(ctx, &d->mainTable));
    }
    ReadTrailingTables(ctx);
    FlushWindow(ctx);
}

}  // namespace reference
