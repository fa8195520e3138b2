// Canonical Huffman decode tables built from code-length lists.
#pragma once

#include <cstdint>

#include "unpack/decoder_state.h"

struct ExtractionContext;

void BuildDecodeTable(const uint8_t* lengths, DecodeTable* table, uint32_t count);
uint32_t DecodeSymbol(ExtractionContext* ctx, const DecodeTable* table);
