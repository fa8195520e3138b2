// CRC-32 and the 16-bit add-and-rotate sum. Both only advance a running value:
// seeding and the final comparison belong to the callers.
#include "archive/checksum.h"

#include "archive/context.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#endif

void BuildCrc32Table(uint32_t table[256]) {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int bit = 0; bit < 8; ++bit) {
            v = (v & 1) ? (v >> 1) ^ kCrc32Polynomial : v >> 1;
        }
        table[i] = v;
    }
}

void BuildCrc32Table(ExtractionContext* ctx) {
    BuildCrc32Table(ctx->crcTable);
    const uint32_t* previous = ctx->crcTable;
    for (int k = 0; k < 7; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            ctx->crcSlices[k][i] = (previous[i] >> 8) ^ ctx->crcTable[previous[i] & 0xFF];
        }
        previous = ctx->crcSlices[k];
    }
}

uint32_t Crc32Update(const uint32_t table[256], uint32_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

// Eight bytes at a time through the slice tables, the rest byte by byte; the
// result equals the byte-wise update.
uint32_t Crc32UpdateSliced(const ExtractionContext* ctx, uint32_t crc, const uint8_t* data, size_t length) {
    const uint32_t(*s)[256] = ctx->crcSlices;
    const uint32_t* t = ctx->crcTable;
    for (; length >= 8; length -= 8, data += 8) {
        uint32_t low = crc ^ (uint32_t{data[0]} | (uint32_t{data[1]} << 8) | (uint32_t{data[2]} << 16) |
                              (uint32_t{data[3]} << 24));
        uint32_t high = uint32_t{data[4]} | (uint32_t{data[5]} << 8) | (uint32_t{data[6]} << 16) |
                        (uint32_t{data[7]} << 24);
        crc = s[6][low & 0xFF] ^ s[5][(low >> 8) & 0xFF] ^ s[4][(low >> 16) & 0xFF] ^ s[3][low >> 24] ^
              s[2][high & 0xFF] ^ s[1][(high >> 8) & 0xFF] ^ s[0][(high >> 16) & 0xFF] ^ t[high >> 24];
    }
    return Crc32Update(t, crc, data, length);
}

// The compact build (the setup's, built for size) keeps the tables only.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TAVRIN_COMPACT_DECODER)

#define TAVRIN_CRC_FOLDING 1

// Folding: the running value enters the first four bytes, then four 16-byte
// accumulators are carried 64 bytes forward at a time by multiplying their two
// halves with x^(512+32) and x^(512-32) mod P (bit-reflected, so the low half
// holds the higher powers), and merged into one by the 128-bit multipliers.
// What remains is a 16-byte value with the same CRC (from 0) as all the bytes
// folded so far; the slice tables finish it and the tail.
#if defined(__i386__)
// A 32-bit Windows stack is only 4-byte aligned; the function realigns it for
// its 16-byte spills.
#define TAVRIN_CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1"), force_align_arg_pointer))
#else
#define TAVRIN_CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))
#endif

TAVRIN_CRC_FOLD_TARGET static inline __m128i FoldBlock(__m128i x, __m128i k, __m128i next) {
    __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

TAVRIN_CRC_FOLD_TARGET static uint32_t FoldBlocks(const ExtractionContext* ctx, uint32_t crc,
                                                  const uint8_t* data, size_t length) {
    const __m128i* p = reinterpret_cast<const __m128i*>(data);
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = _mm_loadu_si128(p + 1);
    __m128i x2 = _mm_loadu_si128(p + 2);
    __m128i x3 = _mm_loadu_si128(p + 3);
    p += 4;
    length -= 64;
    const __m128i k4 = _mm_set_epi64x(static_cast<long long>(kCrc32FoldConstants[1]),
                                      static_cast<long long>(kCrc32FoldConstants[0]));
    for (; length >= 64; length -= 64, p += 4) {
        x0 = FoldBlock(x0, k4, _mm_loadu_si128(p));
        x1 = FoldBlock(x1, k4, _mm_loadu_si128(p + 1));
        x2 = FoldBlock(x2, k4, _mm_loadu_si128(p + 2));
        x3 = FoldBlock(x3, k4, _mm_loadu_si128(p + 3));
    }
    const __m128i k1 = _mm_set_epi64x(static_cast<long long>(kCrc32FoldConstants[3]),
                                      static_cast<long long>(kCrc32FoldConstants[2]));
    x0 = FoldBlock(x0, k1, x1);
    x0 = FoldBlock(x0, k1, x2);
    x0 = FoldBlock(x0, k1, x3);
    for (; length >= 16; length -= 16, p++) x0 = FoldBlock(x0, k1, _mm_loadu_si128(p));

    uint8_t folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), x0);
    crc = Crc32UpdateSliced(ctx, 0, folded, sizeof folded);
    return Crc32UpdateSliced(ctx, crc, reinterpret_cast<const uint8_t*>(p), length);
}

#if defined(__x86_64__)

#define TAVRIN_CRC_WIDE_FOLDING 1

// The same folding in 32-byte registers: four of them carried 128 bytes
// forward at a time (x^(1024+32), x^(1024-32)), merged into one 32 bytes apart
// (x^(256+32), x^(256-32)), whose two halves then go on as the 16-byte blocks
// above. For at least 256 bytes.
#define TAVRIN_CRC_WIDE_TARGET __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq")))

TAVRIN_CRC_WIDE_TARGET static inline __m256i FoldWideBlock(__m256i x, __m256i k, __m256i next) {
    __m256i low = _mm256_clmulepi64_epi128(x, k, 0x00);
    __m256i high = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

TAVRIN_CRC_WIDE_TARGET static uint32_t FoldWideBlocks(const ExtractionContext* ctx, uint32_t crc,
                                                      const uint8_t* data, size_t length) {
    const __m256i* p = reinterpret_cast<const __m256i*>(data);
    __m256i x0 = _mm256_xor_si256(_mm256_loadu_si256(p),
                                  _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m256i x1 = _mm256_loadu_si256(p + 1);
    __m256i x2 = _mm256_loadu_si256(p + 2);
    __m256i x3 = _mm256_loadu_si256(p + 3);
    p += 4;
    length -= 128;
    const __m256i k4 = _mm256_set_epi64x(
        static_cast<long long>(kCrc32FoldConstants[5]), static_cast<long long>(kCrc32FoldConstants[4]),
        static_cast<long long>(kCrc32FoldConstants[5]), static_cast<long long>(kCrc32FoldConstants[4]));
    for (; length >= 128; length -= 128, p += 4) {
        x0 = FoldWideBlock(x0, k4, _mm256_loadu_si256(p));
        x1 = FoldWideBlock(x1, k4, _mm256_loadu_si256(p + 1));
        x2 = FoldWideBlock(x2, k4, _mm256_loadu_si256(p + 2));
        x3 = FoldWideBlock(x3, k4, _mm256_loadu_si256(p + 3));
    }
    const __m256i k1 = _mm256_set_epi64x(
        static_cast<long long>(kCrc32FoldConstants[7]), static_cast<long long>(kCrc32FoldConstants[6]),
        static_cast<long long>(kCrc32FoldConstants[7]), static_cast<long long>(kCrc32FoldConstants[6]));
    x0 = FoldWideBlock(x0, k1, x1);
    x0 = FoldWideBlock(x0, k1, x2);
    x0 = FoldWideBlock(x0, k1, x3);

    const __m128i k16 = _mm_set_epi64x(static_cast<long long>(kCrc32FoldConstants[3]),
                                       static_cast<long long>(kCrc32FoldConstants[2]));
    __m128i y = FoldBlock(_mm256_castsi256_si128(x0), k16, _mm256_extracti128_si256(x0, 1));
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    for (; length >= 16; length -= 16, q++) y = FoldBlock(y, k16, _mm_loadu_si128(q));

    uint8_t folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), y);
    crc = Crc32UpdateSliced(ctx, 0, folded, sizeof folded);
    return Crc32UpdateSliced(ctx, crc, reinterpret_cast<const uint8_t*>(q), length);
}

static bool CpuHasWideFolding() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned kOsXsave = 1u << 27, kAvx = 1u << 28;
    if ((ecx & kOsXsave) == 0 || (ecx & kAvx) == 0) return false;
    // The system saves the 32-byte registers.
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 6u) != 6u) return false;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const unsigned kAvx2 = 1u << 5, kVpclmulqdq = 1u << 10;
    return (ebx & kAvx2) != 0 && (ecx & kVpclmulqdq) != 0;
}

#endif

static bool CpuHasFolding() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned kSse2 = 1u << 26, kPclmul = 1u << 1, kSse41 = 1u << 19;
    return (edx & kSse2) != 0 && (ecx & kPclmul) != 0 && (ecx & kSse41) != 0;
}

#endif

bool Crc32FoldingAvailable() {
#ifdef TAVRIN_CRC_FOLDING
    // Asked once; a plain variable rather than a function-local static, whose
    // guarded initialisation would pull thread support into the setup.
    static int known = -1;
    if (known < 0) known = CpuHasFolding() ? 1 : 0;
    return known != 0;
#else
    return false;
#endif
}

uint32_t Crc32UpdateFolded(const ExtractionContext* ctx, uint32_t crc, const uint8_t* data, size_t length) {
#ifdef TAVRIN_CRC_WIDE_FOLDING
    static int wide = -1;  // asked once, as above
    if (wide < 0) wide = CpuHasWideFolding() ? 1 : 0;
    if (length >= 256 && wide != 0) return FoldWideBlocks(ctx, crc, data, length);
#endif
#ifdef TAVRIN_CRC_FOLDING
    if (length >= 64) return FoldBlocks(ctx, crc, data, length);
#endif
    return Crc32UpdateSliced(ctx, crc, data, length);
}

uint32_t Crc32Update(const ExtractionContext* ctx, uint32_t crc, const uint8_t* data, size_t length) {
    if (length >= 64 && Crc32FoldingAvailable()) return Crc32UpdateFolded(ctx, crc, data, length);
    return Crc32UpdateSliced(ctx, crc, data, length);
}

uint32_t OldChecksumUpdate(uint32_t sum, const uint8_t* data, size_t length) {
    uint16_t value = static_cast<uint16_t>(sum);
    for (size_t i = 0; i < length; ++i) {
        value = static_cast<uint16_t>(value + data[i]);
        value = static_cast<uint16_t>((value << 1) | (value >> 15));
    }
    return value;
}

uint32_t ChecksumUpdate(const ExtractionContext* ctx, uint32_t value, const uint8_t* data, size_t length,
                        int kind) {
    if (kind == kChecksumOld) {
        return OldChecksumUpdate(value & 0xFFFF, data, length);
    }
    return Crc32Update(ctx, value, data, length);
}
