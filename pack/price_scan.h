// Four lengths of a match at a time: whether any of them would reach its
// node more cheaply than the node's best known way. The optimal parser
// prices every length of every match it is offered, and only a small part of
// them improve a node; this test lets it step over four at once where none
// does, and price the others one by one exactly as before.
//
// The sums never wrap: prices are below kNoPrice (2^28) each, path costs far
// below 2^31, and an unreached node costs UINT32_MAX.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pack {

#if defined(__SSE2__)

namespace price_scan {

// SSE2 compares signed lanes only: moving both sides by 2^31 turns the
// unsigned order into the signed one.
inline __m128i Biased(__m128i v) {
    return _mm_xor_si128(v, _mm_set1_epi32(static_cast<int32_t>(0x80000000u)));
}

inline __m128i Load4(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline bool AnyBelow(__m128i total, const uint32_t* cost) {
    return _mm_movemask_epi8(_mm_cmplt_epi32(Biased(total), Biased(Load4(cost)))) != 0;
}

}  // namespace price_scan

// True when base + row[k] < cost[k] for some k in 0..3.
inline bool AnyCheaper(uint32_t base, const uint32_t* row, const uint32_t* cost) {
    using namespace price_scan;
    return AnyBelow(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(base)), Load4(row)), cost);
}

// True when base + min(addA + rowA[k], addB + rowB[k]) < cost[k] for some k
// in 0..3: the cheaper of two classes for each length.
inline bool AnyCheaperOfTwo(uint32_t base, uint32_t addA, const uint32_t* rowA, uint32_t addB,
                            const uint32_t* rowB, const uint32_t* cost) {
    using namespace price_scan;
    const __m128i a = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(addA)), Load4(rowA));
    const __m128i b = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(addB)), Load4(rowB));
    // The lane-wise minimum, by the biased signed order.
    const __m128i aBelowB = _mm_cmplt_epi32(Biased(a), Biased(b));
    const __m128i least = _mm_or_si128(_mm_and_si128(aBelowB, a), _mm_andnot_si128(aBelowB, b));
    return AnyBelow(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(base)), least), cost);
}

#else

inline bool AnyCheaper(uint32_t base, const uint32_t* row, const uint32_t* cost) {
    bool any = false;
    for (int k = 0; k < 4; k++) any |= base + row[k] < cost[k];
    return any;
}

inline bool AnyCheaperOfTwo(uint32_t base, uint32_t addA, const uint32_t* rowA, uint32_t addB,
                            const uint32_t* rowB, const uint32_t* cost) {
    bool any = false;
    for (int k = 0; k < 4; k++) {
        const uint32_t a = addA + rowA[k], b = addB + rowB[k];
        any |= base + (a < b ? a : b) < cost[k];
    }
    return any;
}

#endif

}  // namespace pack
