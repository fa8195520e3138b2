// The decoder exactly as the format's reference algorithm reads: byte-wise bit
// input, limit comparisons for every symbol, byte-by-byte match copies. The
// fast decoder in unpack/ must give the same bytes and the same state on any
// input, damaged or not; the tests compare the two.
#pragma once

#include <cstdint>

struct ExtractionContext;
struct DecodeTable;

namespace reference {

void RefillInput(ExtractionContext* ctx, int first);
uint32_t PeekBits(ExtractionContext* ctx);
void ConsumeBits(ExtractionContext* ctx, uint32_t n);
uint32_t ReadBits(ExtractionContext* ctx, uint32_t n);
void BuildDecodeTable(const uint8_t* lengths, DecodeTable* table, uint32_t count);
uint32_t DecodeSymbol(ExtractionContext* ctx, const DecodeTable* table);
void ReadCodeTables(ExtractionContext* ctx);
void ReadTrailingTables(ExtractionContext* ctx);
void ResetDecoderState(ExtractionContext* ctx, uint32_t solid);
void CopyMatch(ExtractionContext* ctx);
void FlushWindow(ExtractionContext* ctx);
void UnpackMember(ExtractionContext* ctx, uint8_t* window, uint32_t solid);

}  // namespace reference
