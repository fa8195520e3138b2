// The decoder's only ways to the archive and to the output: packed bytes of
// the current member in, unpacked bytes out with the running data checksum.
#pragma once

#include <cstdint>

struct ExtractionContext;

constexpr uint32_t kStoredChunkSize = 32768;

uint32_t ReadPackedData(ExtractionContext* ctx, uint8_t* buffer, uint32_t count);
uint32_t WriteUnpackedData(ExtractionContext* ctx, const uint8_t* data, uint32_t count);
int CopyStoredMember(ExtractionContext* ctx);
