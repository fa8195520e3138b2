// One step of the LZ stream as the encoder plans it, and the decoder's match
// history that decides which symbol classes a match may use.
#pragma once

#include <cstdint>

namespace pack {

enum TokenKind : uint8_t {
    kTokenLiteral = 0,
    kTokenRepeat = 1,     // symbol 256: the previous match again
    kTokenRecent = 2,     // symbols 257..260: a recent distance, `recent` = 1..4
    kTokenShort = 3,      // symbols 261..268: two bytes at distance 1..256
    kTokenNew = 4,        // symbols 270..297 with a distance slot
    kTokenMemberEnd = 5,  // not a symbol: the current member's data ends here
};

struct LzToken {
    uint32_t distance;
    uint16_t length;  // bytes produced (the decoder's matchLength, bonuses included)
    uint8_t kind;
    uint8_t value;  // literal byte, or k of a recent-distance match
};

// Bytes the token produces: a member end produces none.
inline uint32_t TokenBytes(const LzToken& t) {
    return t.kind == kTokenMemberEnd ? 0 : t.length;
}

// What the decoder remembers of earlier matches: every match of every class
// enters the ring and becomes the previous match.
struct MatchHistory {
    uint32_t ring[4];
    uint32_t count;
    uint32_t previousLength;
    uint32_t previousDistance;
};

inline uint32_t RecentDistance(const MatchHistory& h, uint32_t k) {
    return h.ring[(h.count - k) & 3];
}

inline void RecordMatch(MatchHistory* h, uint32_t length, uint32_t distance) {
    h->ring[h->count & 3] = distance;
    h->count++;
    h->previousLength = length;
    h->previousDistance = distance;
}

inline void ApplyToken(MatchHistory* h, const LzToken& t) {
    if (t.kind != kTokenLiteral && t.kind != kTokenMemberEnd) RecordMatch(h, t.length, t.distance);
}

}  // namespace pack
