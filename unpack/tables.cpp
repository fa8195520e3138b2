// Block table headers. A header gives the 19 lengths of a small length code,
// then the block's code-length list coded with it, each entry optionally
// relative to the previous block's lengths; the block's decode tables are
// built from that list and the list is kept as the base for the next header.
#include "unpack/tables.h"

#include <cstring>

#include "archive/context.h"
#include "unpack/bit_input.h"
#include "unpack/huffman.h"
#include "unpack/primitives.h"

constexpr uint32_t kAudioBit = 0x8000;
constexpr uint32_t kKeepBit = 0x4000;

// Trailing tables are read only while at least this many bytes of the member
// remain from the current one; that covers the peek of their symbol.
constexpr uint32_t kTrailingTablesBytes = 5;
static_assert(kTrailingTablesBytes >= kPeekBytes, "the trailing symbol's peek reads valid bytes");

TAVRIN_DECODER_BEGIN

// Fills list[start, start+count) with value, cut at the end of the list.
static uint32_t FillRun(uint8_t* list, uint32_t start, uint32_t count, uint8_t value, uint32_t size) {
    uint32_t end = start + count < size ? start + count : size;
    for (uint32_t i = start; i < end; i++) list[i] = value;
    return end;
}

#if defined(TAVRIN_DECODER_PLAIN) || defined(TAVRIN_COMPACT_DECODER)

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

#else

// The same reads as above with the bit position, the last peek and the last
// symbol in locals, stored back at the end (and inputPos for a refill): the
// product decoder reads a list of several hundred entries with every table
// header. The plain decoder keeps the form above, so the comparison of the
// two checks this one.
static void ReadLengthList(ExtractionContext* ctx, uint8_t* list, uint32_t size) {
    DecoderState* d = &ctx->decoder;
    const uint8_t* const in = d->input;
    const DecodeTable* const table = &d->lengthCodeTable;
    uint32_t pos = d->inputPos;
    uint32_t bit = d->inputBit;
    uint32_t peek = d->lastPeek;
    uint32_t symbol = d->lastSymbol;
    uint32_t i = 0;
    while (i < size) {
        if (pos > kListRefillAt) {
            // A refill moves inputPos only.
            d->inputPos = pos;
            RefillInput(ctx, 0);
            pos = d->inputPos;
        }
        // DecodeSymbol: the low bit cleared, as there.
        peek = primitives::Peek16(in + pos, bit);
        const uint32_t code = primitives::LookUpCode(table, peek & 0xFFFE);
        bit += code >> 16;
        pos += bit >> 3;
        bit &= 7;
        symbol = code & 0xFFFF;
        if (symbol < 16) {
            list[i] = static_cast<uint8_t>((symbol + d->previousLengths[i]) & 15);
            i++;
            continue;
        }
        // ReadBits of the run's length.
        const uint32_t runBits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
        peek = primitives::Peek16(in + pos, bit);
        const uint32_t run = peek >> (16 - runBits);
        bit += runBits;
        pos += bit >> 3;
        bit &= 7;
        if (symbol == 16) {
            uint8_t value = i > 0 ? list[i - 1] : 0;
            i = FillRun(list, i, 3 + run, value, size);
        } else {
            i = FillRun(list, i, (symbol == 17 ? 3 : 11) + run, 0, size);
        }
    }
    d->inputPos = pos;
    d->inputBit = bit;
    d->lastPeek = peek;
    d->lastSymbol = symbol;
}

#endif

static void BuildBlockTables(DecoderState* d, const uint8_t* list) {
    if (d->audioFlag) {
        for (int32_t c = 0; c < d->channelCount; c++)
            BuildDecodeTable(list + c * kChannelSymbols, d->channelTables[c], kChannelSymbols);
        return;
    }
    BuildDecodeTable(list, &d->mainTable, kMainSymbols);
    BuildDecodeTable(list + kMainSymbols, &d->distanceTable, kDistanceSymbols);
    BuildDecodeTable(list + kMainSymbols + kDistanceSymbols, &d->recentLengthTable, kRecentLengthSymbols);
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
    for (uint32_t j = 0; j < kLengthCodeSymbols; j++) codeLengths[j] = static_cast<uint8_t>(ReadBits(ctx, 4));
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
    if (d->inputValid < d->inputPos + kTrailingTablesBytes) return;
    if (d->audioFlag) {
        if (DecodeSymbol(ctx, d->channelTables[d->currentChannel]) == kAudioNewTablesSymbol)
            ReadCodeTables(ctx);
    } else {
        if (DecodeSymbol(ctx, &d->mainTable) == kNewTablesSymbol) ReadCodeTables(ctx);
    }
}

TAVRIN_DECODER_END
