// Bit input of the RAR 2.0 decoder: the 8192-byte input buffer with its
// 32-byte carry-over refills, read most significant bit first.
#pragma once

#include <cstdint>

struct ExtractionContext;

void RefillInput(ExtractionContext* ctx, int first);
uint32_t PeekBits(ExtractionContext* ctx);
void ConsumeBits(ExtractionContext* ctx, uint32_t n);
uint32_t ReadBits(ExtractionContext* ctx, uint32_t n);
