// The plain decoder: the sources of unpack/ compiled a second time with the
// plain primitives (unpack/primitives.h), into namespace reference. It reads
// bits three bytes at a time, finds every code length by comparisons with the
// limits and copies matches byte by byte, as the format's algorithm does. The
// product decoder must give the same bytes and leave the same state on any
// input, damaged or not; the tests and the decoder fuzz target compare the two.
#pragma once

#include <cstdint>

struct ExtractionContext;
struct DecodeTable;

// What the plain variant defines out of line; its inline functions (the bit
// reads and DecodeSymbol) are visible only inside reference_decoder.cpp.
namespace reference {

void RefillInput(ExtractionContext* ctx, int first);
void BuildDecodeTable(const uint8_t* lengths, DecodeTable* table, uint32_t count);
void ReadCodeTables(ExtractionContext* ctx);
void ReadTrailingTables(ExtractionContext* ctx);
void ResetDecoderState(ExtractionContext* ctx, uint32_t solid);
void CopyMatch(ExtractionContext* ctx);
void FlushWindow(ExtractionContext* ctx);
void UnpackMember(ExtractionContext* ctx, uint8_t* window, uint32_t solid);
void AttachChannelTables(ExtractionContext* ctx);

}  // namespace reference
