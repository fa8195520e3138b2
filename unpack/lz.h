// LZ decoding of one member over the 1 MiB sliding window.
#pragma once

#include <cstdint>

#include "unpack/primitives.h"

struct ExtractionContext;

TAVRIN_DECODER_BEGIN

void UnpackMember(ExtractionContext* ctx, uint8_t* window, uint32_t solid);
void ResetDecoderState(ExtractionContext* ctx, uint32_t solid);
void CopyMatch(ExtractionContext* ctx);
void FlushWindow(ExtractionContext* ctx);

// Points the four channel-table pointers at their storage; done once when a
// context is created.
void AttachChannelTables(ExtractionContext* ctx);

TAVRIN_DECODER_END
