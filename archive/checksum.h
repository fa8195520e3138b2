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

// The two ways the context's update may take; both give the byte-wise result.
// Crc32Update folds with carry-less multiplication on an x86 CPU that has
// PCLMULQDQ and SSE4.1 (asked once, through cpuid), 32 bytes to a multiply
// where a 64-bit build finds AVX2 and VPCLMULQDQ too, and uses the eight slice
// tables of the context otherwise.
uint32_t Crc32UpdateSliced(const ExtractionContext* ctx, uint32_t crc, const uint8_t* data, size_t length);
// Only to be called when Crc32FoldingAvailable() is true.
uint32_t Crc32UpdateFolded(const ExtractionContext* ctx, uint32_t crc, const uint8_t* data, size_t length);
bool Crc32FoldingAvailable();

// The folding multipliers, each the bit-reflected x^n mod P (P the CRC-32
// polynomial in normal form, 0x104C11DB7) shifted left by one, for
// n = 4*128 + 32, 4*128 - 32 (four blocks of 16 bytes at a time),
// n = 128 + 32, 128 - 32 (one block), and for the 32-byte blocks of the wide
// folding n = 8*128 + 32, 8*128 - 32 (four at a time) and 2*128 + 32,
// 2*128 - 32 (one). The unit tests recompute them.
constexpr uint64_t kCrc32FoldConstants[8] = {0x154442BD4, 0x1C6E41596, 0x1751997D0, 0x0CCAA009E,
                                             0x1E88EF372, 0x14A7FE880, 0x0F1DA05AA, 0x15A546366};

uint32_t OldChecksumUpdate(uint32_t sum, const uint8_t* data, size_t length);

// kind 1: the 16-bit sum over the low 16 bits of value; otherwise CRC-32.
uint32_t ChecksumUpdate(const ExtractionContext* ctx, uint32_t value, const uint8_t* data, size_t length,
                        int kind);
