// CRC-32 (member data of generation-2 archives, header checksums) and the
// 16-bit add-and-rotate sum of the older generation.
#pragma once

#include <cstddef>
#include <cstdint>

struct ExtractionContext;

constexpr uint32_t kCrc32Polynomial = 0xEDB88320;  // reflected IEEE 802.3
constexpr uint32_t kCrc32Seed = 0xFFFFFFFF;
constexpr int kChecksumOld = 1;  // ChecksumKind of the 16-bit sum
constexpr int kChecksumCrc32 = 2;

void BuildCrc32Table(uint32_t table[256]);
void BuildCrc32Table(ExtractionContext* ctx);

// Running CRC-32 without inversion on entry or exit.
uint32_t Crc32Update(const uint32_t table[256], uint32_t crc, const uint8_t* data, size_t length);
uint32_t Crc32Update(const ExtractionContext* ctx, uint32_t crc, const uint8_t* data, size_t length);

uint32_t OldChecksumUpdate(uint32_t sum, const uint8_t* data, size_t length);

// kind 1: the 16-bit sum over the low 16 bits of value; otherwise CRC-32.
uint32_t ChecksumUpdate(const ExtractionContext* ctx, uint32_t value, const uint8_t* data, size_t length,
                        int kind);
