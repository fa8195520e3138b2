/*
 * Builds test streams for the LZ decoder and runs the decoder over them. The slot tables feed an
 * LzEncoder, which writes symbols through canonical codes into an MSB-first BitWriter while
 * recording the bytes those symbols decode to, its four-entry distance ring and its last match.
 * Header turns 374 lengths into a table header: PlanLengthItems chooses items against the saved
 * lengths, ApplyLengthItems checks them, and WriteTableHeader codes them with a 19-symbol length
 * code. EmitRandomOps drives an encoder with random symbols its current codes allow, and
 * DecoderHarness passes the bytes from FinishMember through temporary files into UnpackMember.
 */
#include "support/bit_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

#include "archive/checksum.h"
#include "archive/context.h"
#include "archive/run.h"
#include "unpack/lz.h"

namespace tavtest {

// Length slot bases. A new match adds 3 to base plus extra, and a recent match adds 2. So slot 8
// with its 1 extra bit codes 11 or 12 for a new match, and slot 27 with 5 bits reaches 258.
const uint32_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                  24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
// Extra bits read after each length slot. Base plus 2^extra reaches the next base: slot 24 (base
// 128, 5 bits) covers 128..159, and slot 25 starts at 160.
const uint32_t kLengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                   2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Distance slot bases. The distance is base + 1 + extra, so slot 47 (0xF0000, 16 bits) tops out at
// 0x100000, the full window.
const uint32_t kDistanceBase[48] = {0,       1,       2,       3,       4,       6,       8,       12,
                                    16,      24,      32,      48,      64,      96,      128,     192,
                                    256,     384,     512,     768,     1024,    1536,    2048,    3072,
                                    4096,    6144,    8192,    0x3000,  0x4000,  0x6000,  0x8000,  0xC000,
                                    0x10000, 0x18000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000,
                                    0x80000, 0x90000, 0xA0000, 0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000};
// Slots share each bit count in pairs up to 15. From slot 34 on, every slot takes 16 bits and the
// bases step by 0x10000.
const uint32_t kDistanceExtra[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                     7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                     15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
// Short-match distances are base + 1 + extra as well, so slot 7 (192, 6 bits) reaches 256, the
// bound Short checks.
const uint32_t kShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint32_t kShortDistanceExtra[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// ---------------------------------------------------------------------------
// Bits

void BitWriter::Put(uint32_t value, uint32_t count) {
    // Walks from bit count-1 down to bit 0 so the highest bit goes first. A zero byte is appended
    // whenever bitCount_ sits on a byte boundary, so only 1 bits need setting.
    for (uint32_t i = count; i > 0; --i) {
        const uint32_t bit = (value >> (i - 1)) & 1u;
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        // Bit position 0 of a byte is its 0x80 bit. Writing the 3 bits 101 into an empty writer
        // gives byte 0xA0.
        if (bit) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bitCount_ % 8));
        ++bitCount_;
    }
}

void BitWriter::PadToByte() {
    // Moves the count to the end of the last byte and writes nothing, because the unused low bits
    // are already zero. After 13 bits, 2 bytes exist and the count becomes 16.
    bitCount_ = bytes_.size() * 8;
}

// The reading counterpart of Put: each bit is shifted in at the bottom, so reading Put's output at
// the same offset returns the value.
uint32_t BitsAt(const std::vector<uint8_t>& data, size_t bitPos, uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t pos = bitPos + i;
        uint32_t bit = 0;
        if (pos / 8 < data.size()) bit = (data[pos / 8] >> (7 - pos % 8)) & 1u;
        value = (value << 1) | bit;
    }
    return value;
}

// ---------------------------------------------------------------------------
// Codes

CanonicalCode MakeCanonicalCode(const std::vector<uint8_t>& lengths) {
    CanonicalCode code;
    code.lengths = lengths;
    code.codes.assign(lengths.size(), 0);
    // count[0] stays 0 because uncoded symbols are skipped, which keeps the first length-1 code at
    // 0.
    uint32_t count[17] = {};
    for (uint8_t len : lengths) {
        EXPECT_LE(len, 15u) << "code length out of range";
        if (len != 0 && len <= 15) ++count[len];
    }
    uint32_t next[17] = {};
    uint32_t value = 0;
    for (uint32_t len = 1; len <= 15; ++len) {
        // The first code of each length is the previous first code plus that length's count,
        // shifted left once. Lengths {1,2,2} give next[1]=0 and next[2]=(0+1)<<1=2, so the codes
        // are 0, 10 and 11.
        value = (value + count[len - 1]) << 1;
        next[len] = value;
    }
    for (size_t s = 0; s < lengths.size(); ++s) {
        const uint8_t len = lengths[s];
        if (len != 0 && len <= 15) code.codes[s] = next[len]++;
    }
    return code;
}

void CanonicalCode::Put(BitWriter& w, uint32_t symbol) const {
    // Reports through gtest and writes no bits, so the test fails instead of silently emitting a
    // shorter stream.
    if (!Has(symbol)) {
        ADD_FAILURE() << "the test tried to write symbol " << symbol << " which has no code";
        return;
    }
    w.Put(codes[symbol], lengths[symbol]);
}

std::vector<uint8_t> LengthsFromWeights(const std::vector<uint32_t>& weights, uint32_t maxLength) {
    // Widened to 64 bits so that the sums of merged nodes cannot wrap.
    std::vector<uint64_t> w(weights.begin(), weights.end());
    for (;;) {
        std::vector<uint8_t> lengths(w.size(), 0);
        std::vector<int> parent;
        std::vector<size_t> leafOf;  // node index -> symbol, for leaves
        using Entry = std::pair<uint64_t, int>;
        // Min-heap on (weight, node). Ties are broken by node index, so equal inputs always build
        // the same tree.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
        for (size_t s = 0; s < w.size(); ++s) {
            if (w[s] == 0) continue;
            // Leaves get node indices 0..leaves-1, which lets the depth loop below walk parent by
            // leaf number.
            queue.push({w[s], static_cast<int>(parent.size())});
            parent.push_back(-1);
            leafOf.push_back(s);
        }
        const size_t leaves = leafOf.size();
        if (leaves == 0) return lengths;
        // A lone leaf would have depth 0 in the tree. Length 1 gives it a one-bit code.
        if (leaves == 1) {
            lengths[leafOf[0]] = 1;
            return lengths;
        }
        // Huffman merging: the two lightest nodes get a new parent weighing their sum, until one
        // root with parent -1 remains.
        while (queue.size() > 1) {
            const Entry a = queue.top();
            queue.pop();
            const Entry b = queue.top();
            queue.pop();
            const int node = static_cast<int>(parent.size());
            parent.push_back(-1);
            parent[a.second] = node;
            parent[b.second] = node;
            queue.push({a.first + b.first, node});
        }
        uint32_t longest = 0;
        for (size_t i = 0; i < leaves; ++i) {
            uint32_t depth = 0;
            // The number of parent links up to the root is the code length.
            for (int n = static_cast<int>(i); parent[n] >= 0; n = parent[n]) ++depth;
            lengths[leafOf[i]] = static_cast<uint8_t>(std::min<uint32_t>(depth, 255));
            longest = std::max(longest, depth);
        }
        if (longest <= maxLength) return lengths;
        // Halving (plus 1, so no weight becomes 0) narrows the ratios between weights until the
        // tree is shallow enough. For example, 1, 2, 4, 8 become 1, 2, 3, 5.
        for (auto& x : w) {
            if (x != 0) x = x / 2 + 1;  // flatten and try again
        }
    }
}

// ---------------------------------------------------------------------------
// Table headers

std::vector<uint8_t> ApplyLengthItems(const std::vector<LengthItem>& items,
                                      const std::vector<uint8_t>& previous, uint32_t size) {
    // Items past the end of the list are ignored, and a run that would overrun stops at size.
    std::vector<uint8_t> list(size, 0);
    uint32_t i = 0;
    for (const LengthItem& item : items) {
        if (i >= size) break;
        if (item.symbol < 16) {
            // Symbols 0..15 add to the previous length modulo 16: previous 14 with symbol 5 gives
            // (5+14)&15 = 3.
            list[i] = static_cast<uint8_t>((item.symbol + previous[i]) & 15);
            ++i;
        } else if (item.symbol == 16) {
            // Symbol 16 copies the last value of the list being built, 3 to 6 times by its 2 extra
            // bits.
            const uint8_t value = i > 0 ? list[i - 1] : 0;
            for (uint32_t n = 3u + item.extra; n > 0 && i < size; --n) list[i++] = value;
        } else {
            // Symbol 17 writes 3..10 zeros and symbol 18 writes 11..138 zeros, by 3 and 7 extra
            // bits.
            const uint32_t run = item.symbol == 17 ? 3u + item.extra : 11u + item.extra;
            for (uint32_t n = run; n > 0 && i < size; --n) list[i++] = 0;
        }
    }
    return list;
}

std::vector<LengthItem> PlanLengthItems(const std::vector<uint8_t>& target,
                                        const std::vector<uint8_t>& previous, bool useRuns) {
    std::vector<LengthItem> items;
    const size_t n = target.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t t = target[i];
        if (useRuns) {
            size_t run = 0;
            // Zero runs prefer 18 (11..138) and fall back to 17 (3..10). For example, 145 zeros
            // become 18 with extra 127, then 17 with extra 4.
            if (t == 0) {
                while (i + run < n && target[i + run] == 0) ++run;
                if (run >= 11) {
                    const size_t c = std::min<size_t>(run, 138);
                    items.push_back({18, static_cast<uint8_t>(c - 11)});
                    i += c;
                    continue;
                }
                if (run >= 3) {
                    const size_t c = std::min<size_t>(run, 10);
                    items.push_back({17, static_cast<uint8_t>(c - 3)});
                    i += c;
                    continue;
                }
            } else if (i > 0 && target[i - 1] == t) {
                while (i + run < n && target[i + run] == t) ++run;
                // A nonzero value equal to the entry before it is repeated with 16, 3 to 6 at a
                // time. That earlier entry is already final in the rebuilt list, so
                // ApplyLengthItems copies the same value.
                if (run >= 3) {
                    const size_t c = std::min<size_t>(run, 6);
                    items.push_back({16, static_cast<uint8_t>(c - 3)});
                    i += c;
                    continue;
                }
            }
        }
        // Otherwise a single delta item, the inverse of ApplyLengthItems' addition: previous 14
        // and target 3 give (3-14)&15 = 5.
        items.push_back({static_cast<uint8_t>((t - previous[i]) & 15), 0});
        ++i;
    }
    return items;
}

void WriteTableHeader(BitWriter& w, const TableHeader& header) {
    // Two flag bits come first, audio then keep. Only audio headers carry the channel count minus
    // 1, in 2 bits.
    w.Put(header.audio ? 1 : 0, 1);
    w.Put(header.keep ? 1 : 0, 1);
    if (header.audio) w.Put(header.channels - 1, 2);
    std::vector<uint8_t> codeLengths = header.lengthCodeLengths;
    // Without given lengths, the length code is built from how often each item symbol occurs. It
    // is capped at 15 so every length fits the 4-bit fields below.
    if (codeLengths.empty()) {
        std::vector<uint32_t> freq(19, 0);
        for (const LengthItem& item : header.items) ++freq[item.symbol];
        codeLengths = LengthsFromWeights(freq, 15);
    }
    EXPECT_EQ(codeLengths.size(), 19u);
    // Exactly 19 four-bit lengths, then each item's code followed by 2, 3 or 7 extra bits for
    // symbols 16, 17 and 18.
    for (uint8_t len : codeLengths) w.Put(len, 4);
    const CanonicalCode code = MakeCanonicalCode(codeLengths);
    for (const LengthItem& item : header.items) {
        code.Put(w, item.symbol);
        if (item.symbol == 16) w.Put(item.extra, 2);
        if (item.symbol == 17) w.Put(item.extra, 3);
        if (item.symbol == 18) w.Put(item.extra, 7);
    }
}

std::vector<uint8_t> FullLzLengths(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> weights(kLzList);
    // Every weight is 1..40 and never 0, so each of the 374 symbols gets a code. The seed makes
    // the result reproducible.
    for (auto& x : weights) x = 1 + rng() % 40;
    std::vector<uint8_t> lengths;
    // Each alphabet gets its own Huffman code: main 0..297, distance 298..345, recent 346..373.
    const uint32_t parts[3][2] = {
        {0, kMainCount}, {kMainCount, kDistCount}, {kMainCount + kDistCount, kRecentCount}};
    for (const auto& part : parts) {
        std::vector<uint32_t> w(weights.begin() + part[0], weights.begin() + part[0] + part[1]);
        const std::vector<uint8_t> l = LengthsFromWeights(w, 15);
        lengths.insert(lengths.end(), l.begin(), l.end());
    }
    return lengths;
}

// ---------------------------------------------------------------------------
// LZ symbols and the output model

LzEncoder::LzEncoder() : saved_(1028, 0) {}

void LzEncoder::Header(const std::vector<uint8_t>& lengths, bool keep, bool useRuns) {
    EXPECT_EQ(lengths.size(), kLzList);
    // Starts from the saved lengths when keep is set, and from all zeros otherwise.
    std::vector<uint8_t> previous = keep ? saved_ : std::vector<uint8_t>(1028, 0);
    TableHeader header;
    header.keep = keep;
    header.items = PlanLengthItems(lengths, previous, useRuns);
    // Confirms that the planned items decode back to exactly these lengths before anything is
    // written.
    EXPECT_EQ(ApplyLengthItems(header.items, previous, kLzList), lengths)
        << "the planned length items do not reproduce the lengths";
    WriteTableHeader(writer_, header);
    // Without keep, all 1028 saved entries are cleared. Then entries 0..373 take the new lengths
    // and the rest stay as they were.
    if (!keep) saved_.assign(1028, 0);
    std::copy(lengths.begin(), lengths.end(), saved_.begin());
    // The three codes are rebuilt from their slices, so every later symbol uses the new tables.
    main_ = MakeCanonicalCode(std::vector<uint8_t>(lengths.begin(), lengths.begin() + kMainCount));
    dist_ = MakeCanonicalCode(
        std::vector<uint8_t>(lengths.begin() + kMainCount, lengths.begin() + kMainCount + kDistCount));
    recent_ =
        MakeCanonicalCode(std::vector<uint8_t>(lengths.begin() + kMainCount + kDistCount, lengths.end()));
}

void LzEncoder::NewTables(const std::vector<uint8_t>& lengths, bool keep, bool useRuns) {
    // Symbol 269 is written with the current main code, so it must already have a code. The new
    // header follows it directly.
    main_.Put(writer_, kSymNewTables);
    Header(lengths, keep, useRuns);
}

void LzEncoder::Literal(uint8_t value) {
    main_.Put(writer_, value);
    out_.push_back(value);
}

void LzEncoder::Literals(const std::string& text) {
    for (char c : text) Literal(static_cast<uint8_t>(c));
}

void LzEncoder::RawNewMatch(uint32_t slot, uint32_t lengthExtra, uint32_t distSlot, uint32_t distExtra) {
    // Rejects out-of-range slots and extra values wider than their bit counts before any bit is
    // written.
    if (slot >= 28 || distSlot >= 48 || lengthExtra >> kLengthExtra[slot] != 0 ||
        distExtra >> kDistanceExtra[distSlot] != 0) {
        ADD_FAILURE() << "bad new match " << slot << "/" << lengthExtra << " " << distSlot << "/"
                      << distExtra;
        return;
    }
    // Length slots start at main symbol 270, so slot 27 is symbol 297, the last main symbol.
    main_.Put(writer_, 270 + slot);
    if (kLengthExtra[slot] != 0) writer_.Put(lengthExtra, kLengthExtra[slot]);
    dist_.Put(writer_, distSlot);
    if (kDistanceExtra[distSlot] != 0) writer_.Put(distExtra, kDistanceExtra[distSlot]);
    // The decoded length grows by one at distance 0x2000 and again at 0x40000. Slot 0 at distance
    // 0x50000 copies 3+2 = 5 bytes.
    uint32_t length = kLengthBase[slot] + 3 + lengthExtra;
    const uint32_t distance = kDistanceBase[distSlot] + 1 + distExtra;
    if (distance >= 0x40000) ++length;
    if (distance >= 0x2000) ++length;
    Copy(length, distance);
}

void LzEncoder::NewMatch(uint32_t length, uint32_t distance) {
    const uint32_t bonus = (distance >= 0x2000 ? 1 : 0) + (distance >= 0x40000 ? 1 : 0);
    const uint32_t coded = length - bonus;
    if (coded < 3 || coded > 258 || distance < 1 || distance > 0x100000) {
        ADD_FAILURE() << "no new match codes length " << length << " at distance " << distance;
        return;
    }
    // Searches downward for the highest base that fits. Length 10 at distance 0x3000 has bonus 1
    // and coded length 9, giving slot 6 (base 6). The distance gives slot 26 (base 0x2000) with
    // extra 0xFFF.
    uint32_t slot = 27;
    while (kLengthBase[slot] + 3 > coded) --slot;
    uint32_t distSlot = 47;
    while (kDistanceBase[distSlot] + 1 > distance) --distSlot;
    RawNewMatch(slot, coded - kLengthBase[slot] - 3, distSlot, distance - kDistanceBase[distSlot] - 1);
}

void LzEncoder::RawRecent(uint32_t k, uint32_t slot, uint32_t extra) {
    if (k < 1 || k > 4 || slot >= 28 || extra >> kLengthExtra[slot] != 0) {
        ADD_FAILURE() << "bad recent match " << k << " " << slot << "/" << extra;
        return;
    }
    // Recent matches are main symbols 257..260 for k 1..4, followed by a length slot from the
    // recent code.
    main_.Put(writer_, 256 + k);
    recent_.Put(writer_, slot);
    if (kLengthExtra[slot] != 0) writer_.Put(extra, kLengthExtra[slot]);
    // The distance is read from the ring before Copy pushes it again, so a recent match also
    // becomes the newest ring entry.
    const uint32_t distance = RecentDistance(k);
    // Recent lengths start at base + 2 and gain a third bonus at 0x101. At distance 0x200, slot 0
    // with no extra copies 3 bytes.
    uint32_t length = kLengthBase[slot] + 2 + extra;
    if (distance >= 0x40000) ++length;
    if (distance >= 0x2000) ++length;
    if (distance >= 0x101) ++length;
    Copy(length, distance);
}

void LzEncoder::Recent(uint32_t k, uint32_t length) {
    const uint32_t distance = RecentDistance(k);
    const uint32_t bonus =
        (distance >= 0x40000 ? 1 : 0) + (distance >= 0x2000 ? 1 : 0) + (distance >= 0x101 ? 1 : 0);
    const uint32_t coded = length - bonus;
    if (coded < 2 || coded > 257) {
        ADD_FAILURE() << "no recent match codes length " << length << " at distance " << distance;
        return;
    }
    // Length 10 at distance 0x40000 has bonus 3 and coded length 7, giving slot 5 (base 5).
    uint32_t slot = 27;
    while (kLengthBase[slot] + 2 > coded) --slot;
    RawRecent(k, slot, coded - kLengthBase[slot] - 2);
}

void LzEncoder::RawShort(uint32_t slot, uint32_t extra) {
    if (slot >= 8 || extra >> kShortDistanceExtra[slot] != 0) {
        ADD_FAILURE() << "bad short match " << slot << "/" << extra;
        return;
    }
    // Short matches are main symbols 261..268. Their extra bits are written unconditionally
    // because every short slot has at least 2.
    main_.Put(writer_, 261 + slot);
    writer_.Put(extra, kShortDistanceExtra[slot]);
    Copy(2, kShortDistanceBase[slot] + 1 + extra);
}

void LzEncoder::Short(uint32_t distance) {
    if (distance < 1 || distance > 256) {
        ADD_FAILURE() << "no short match codes distance " << distance;
        return;
    }
    // Distance 100 finds slot 5 (base 64), with extra 35 in 6 bits.
    uint32_t slot = 7;
    while (kShortDistanceBase[slot] + 1 > distance) --slot;
    RawShort(slot, distance - kShortDistanceBase[slot] - 1);
}

void LzEncoder::Repeat() {
    main_.Put(writer_, kSymRepeat);
    // Reuses the last match's length and distance as stored by Copy, and pushes that distance into
    // the ring once more.
    Copy(prevLength_, prevDistance_);
}

void LzEncoder::Copy(uint32_t length, uint32_t distance) {
    // This is the only place the match history changes. The distance goes into slot count_ & 3, so
    // RecentDistance(1) returns it next, and it becomes Repeat's target.
    ring_[count_ & 3] = distance;
    ++count_;
    prevDistance_ = distance;
    prevLength_ = length;
    // The window is 1 MiB and starts zero-filled: distance 0 reads the byte one
    // whole window back, like distance 0x100000.
    const size_t back = ((distance - 1) & 0xFFFFFu) + 1;
    // Copies byte by byte so that an overlapping match feeds on itself: distance 1 with length 4
    // after 'a' yields 'aaaa'.
    for (uint32_t i = 0; i < length; ++i) {
        const size_t pos = out_.size();
        out_.push_back(pos >= back ? out_[pos - back] : 0);
    }
}

LzEncoder::Member LzEncoder::FinishMember() {
    // The output, ring, last match and tables carry into the next member; only the bit writer
    // starts empty.
    writer_.PadToByte();
    Member member{writer_.Bytes(), static_cast<uint32_t>(out_.size() - memberStart_)};
    memberStart_ = out_.size();
    writer_ = BitWriter();
    return member;
}

// ---------------------------------------------------------------------------
// Random streams

std::vector<uint8_t> RandomLzLengths(std::mt19937& rng) {
    std::vector<uint8_t> lengths;
    const uint32_t sizes[3] = {kMainCount, kDistCount, kRecentCount};
    for (uint32_t part = 0; part < 3; ++part) {
        // Each alphabet draws its own share of zero weights (0..69 percent) and a spread, so
        // nonzero weights range from 1 to 2^11.
        const uint32_t zeroPercent = rng() % 70;
        const uint32_t spread = 1 + rng() % 12;
        std::vector<uint32_t> weights(sizes[part]);
        for (auto& w : weights) {
            if (rng() % 100 < zeroPercent) {
                w = 0;
            } else {
                w = 1 + rng() % (1u << (rng() % spread));
            }
        }
        // One random literal always has a nonzero weight, so the main code codes at least one
        // literal.
        if (part == 0) weights[rng() % 256] += 1;
        const std::vector<uint8_t> l = LengthsFromWeights(weights, 15);
        lengths.insert(lengths.end(), l.begin(), l.end());
    }
    return lengths;
}

namespace {

// A snapshot of which symbols the current codes can write, grouped by operation. It goes stale
// after new tables, so EmitRandomOps rebuilds it.
struct Available {
    std::vector<uint32_t> literals, newSlots, distSlots, recentK, recentSlots, shortSlots;
    bool repeat = false, tables = false;

    explicit Available(const LzEncoder& enc) {
        const CanonicalCode& m = enc.MainCode();
        for (uint32_t s = 0; s < 256; ++s)
            if (m.Has(s)) literals.push_back(s);
        for (uint32_t j = 0; j < 28; ++j)
            if (m.Has(270 + j)) newSlots.push_back(j);
        for (uint32_t d = 0; d < 48; ++d)
            if (enc.DistCode().Has(d)) distSlots.push_back(d);
        for (uint32_t k = 1; k <= 4; ++k)
            if (m.Has(256 + k)) recentK.push_back(k);
        for (uint32_t r = 0; r < 28; ++r)
            if (enc.RecentCode().Has(r)) recentSlots.push_back(r);
        for (uint32_t j = 0; j < 8; ++j)
            if (m.Has(261 + j)) shortSlots.push_back(j);
        repeat = m.Has(kSymRepeat);
        tables = m.Has(kSymNewTables);
    }
};

// Every caller checks that v is nonempty first, since % with size 0 is undefined.
uint32_t Pick(std::mt19937& rng, const std::vector<uint32_t>& v) {
    return v[rng() % v.size()];
}

uint32_t RandomBits(std::mt19937& rng, uint32_t bits) {
    // bits is at most 16 here, so the shift stays in range.
    return bits == 0 ? 0 : static_cast<uint32_t>(rng() & ((1u << bits) - 1));
}

}  // namespace

void EmitRandomOps(LzEncoder& enc, std::mt19937& rng, size_t targetBytes, const RandomOpMix& mix) {
    Available av(enc);
    const size_t start = enc.Output().size();
    const uint32_t weights[6] = {mix.literal,    mix.newMatch, mix.recent,
                                 mix.shortMatch, mix.repeat,   mix.newTables};
    const uint32_t total = weights[0] + weights[1] + weights[2] + weights[3] + weights[4] + weights[5];
    for (;;) {
        const size_t before = enc.Output().size();
        uint32_t r = rng() % total;
        // Subtracts weights until r falls inside one. With the default mix (total 89), r = 65
        // passes literal (30) and newMatch (30) and lands on recent.
        int op = 0;
        while (r >= weights[op]) r -= weights[op++];
        switch (op) {
            case 0:
                if (!av.literals.empty()) enc.Literal(static_cast<uint8_t>(Pick(rng, av.literals)));
                break;
            case 1: {
                if (av.newSlots.empty() || av.distSlots.empty()) break;
                uint32_t slot = Pick(rng, av.newSlots);
                // Redraws up to four times while the slot is below 20, which skews the choice
                // toward long slots.
                if (mix.longMatches) {
                    for (int tries = 0; tries < 4 && slot < 20; ++tries) slot = Pick(rng, av.newSlots);
                }
                // Mostly distances inside the bytes decoded so far.
                const size_t produced = enc.Output().size();
                std::vector<uint32_t> near;
                for (uint32_t d : av.distSlots)
                    if (kDistanceBase[d] + 1 <= produced) near.push_back(d);
                // One draw in five ignores what has been produced, so distances may reach past the
                // decoded bytes into the zero-filled window.
                const bool useNear = !near.empty() && rng() % 5 != 0;
                const uint32_t distSlot = Pick(rng, useNear ? near : av.distSlots);
                uint32_t distExtra = RandomBits(rng, kDistanceExtra[distSlot]);
                // A near slot's base fits, but its random extra may not, so extra is clamped to
                // make the distance equal the produced count. With 80 bytes and slot 12 (base 64),
                // extra 20 becomes 15.
                if (useNear && kDistanceBase[distSlot] + 1 + distExtra > produced)
                    distExtra = static_cast<uint32_t>(produced - kDistanceBase[distSlot] - 1);
                enc.RawNewMatch(slot, RandomBits(rng, kLengthExtra[slot]), distSlot, distExtra);
                break;
            }
            case 2:
                if (av.recentK.empty() || av.recentSlots.empty()) break;
                {
                    const uint32_t slot = Pick(rng, av.recentSlots);
                    enc.RawRecent(Pick(rng, av.recentK), slot, RandomBits(rng, kLengthExtra[slot]));
                }
                break;
            case 3:
                if (av.shortSlots.empty()) break;
                {
                    const uint32_t slot = Pick(rng, av.shortSlots);
                    enc.RawShort(slot, RandomBits(rng, kShortDistanceExtra[slot]));
                }
                break;
            case 4:
                if (av.repeat) enc.Repeat();
                break;
            default:
                if (!av.tables) break;
                // Half of the new tables keep the saved lengths and three quarters use run items.
                // The available symbols change, so the snapshot is rebuilt.
                enc.NewTables(RandomLzLengths(rng), rng() % 2 == 0, rng() % 4 != 0);
                av = Available(enc);
                break;
        }
        // A table change, or an operation that found nothing to write, never ends the loop. Only a
        // byte-producing symbol is followed by the size and bit-budget checks.
        const bool produced = enc.Output().size() > before;
        if (produced &&
            (enc.Output().size() - start >= targetBytes || enc.Writer().BitCount() >= mix.maxPackedBits))
            break;
    }
}

// ---------------------------------------------------------------------------
// Files and the decoder harness

FILE* TempFileWith(const std::vector<uint8_t>& bytes) {
    // Returns nullptr after a gtest failure. Flushing and rewinding leave the written bytes
    // readable from offset 0.
    FILE* f = std::tmpfile();
    if (f == nullptr) {
        ADD_FAILURE() << "cannot create a temporary file";
        return nullptr;
    }
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fflush(f);
    std::rewind(f);
    return f;
}

std::vector<uint8_t> ReadWholeFile(FILE* f) {
    std::vector<uint8_t> bytes;
    if (f == nullptr) return bytes;
    std::fflush(f);
    // Measures the file by seeking to its end. A null file, an empty file or an ftell error (-1)
    // all give an empty vector.
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::rewind(f);
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    return bytes;
}

DecoderHarness::DecoderHarness() {
    ctx_ = CreateRun(nullptr);
    window_ = static_cast<uint8_t*>(std::calloc(1, 0x100000));
    // Aborts, because every later call dereferences the context and the window.
    if (ctx_ == nullptr || window_ == nullptr) {
        ADD_FAILURE() << "cannot allocate the context or the window";
        std::abort();
    }
    // The checksum starts from 0xFFFFFFFF, the usual CRC-32 seed, and is reset again before each
    // Unpack.
    ctx_->formatGeneration = 2;
    ctx_->windowBuffer = window_;
    ctx_->dataChecksum = 0xFFFFFFFFu;
}

DecoderHarness::~DecoderHarness() {
    if (input_ != nullptr) std::fclose(input_);
    FreeRun(ctx_);  // releases the window too
}

void DecoderHarness::SetInput(const std::vector<uint8_t>& packed) {
    // Closes any earlier input first, so the harness holds at most one input file at a time.
    if (input_ != nullptr) std::fclose(input_);
    input_ = TempFileWith(packed);
    ctx_->inputStream = input_;
    ctx_->packedLeft = static_cast<int32_t>(packed.size());
}

std::vector<uint8_t> DecoderHarness::Unpack(const std::vector<uint8_t>& packed, int32_t unpackedSize,
                                            uint32_t solid) {
    SetInput(packed);
    FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    ctx_->outputStream = out;
    // Resets the output stream, skip mode, remaining size and checksum for each member. The window
    // and the rest of the context are left as they are.
    ctx_->skipMode = 0;
    ctx_->unpackedLeft = unpackedSize;
    ctx_->dataChecksum = 0xFFFFFFFFu;
    UnpackMember(ctx_, window_, solid);
    // The output is read back in full after UnpackMember returns, then closed and detached from
    // the context.
    std::vector<uint8_t> result = ReadWholeFile(out);
    if (out != nullptr) std::fclose(out);
    ctx_->outputStream = nullptr;
    return result;
}

// Reflected CRC-32 with polynomial 0xEDB88320. Each step shifts right and XORs in the polynomial
// when the dropped bit was 1. The value 0u - (crc & 1) is all ones or zero, so this choice needs
// no branch.
uint32_t ReferenceCrc32(uint32_t crc, const std::vector<uint8_t>& data) {
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

}  // namespace tavtest
