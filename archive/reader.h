// Finds the archive in a file (at its start or inside a self-extracting
// executable), reads the main header and walks the blocks.
#pragma once

#include <cstdint>

struct ExtractionContext;

constexpr uint32_t kLocateBufferSize = 250000;

int32_t OpenArchive(ExtractionContext* ctx);
uint32_t ReadHeaderRecord(ExtractionContext* ctx, uint8_t type);
uint32_t ReadNextHeader(ExtractionContext* ctx, uint32_t wantedType);
void NormalizeFileHeader(ExtractionContext* ctx);
void MapHostAttributes(ExtractionContext* ctx);
bool IsPathSeparator(char c);
