// Test-side encoder for the RAR 2.0 bit stream: an MSB-first bit writer, a
// canonical Huffman encoder, table-header writers and an LZ symbol emitter
// that keeps a small model of what the decoder must produce. Also a harness
// that owns an ExtractionContext, a window and temporary files, so that the
// tests can run the decoder through its real input and output paths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

struct ExtractionContext;

namespace tavtest {

// The format's constant tables, written out here on their own so that the
// tests do not borrow the decoder's copies.
extern const uint32_t kLengthBase[28];
extern const uint32_t kLengthExtra[28];
extern const uint32_t kDistanceBase[48];
extern const uint32_t kDistanceExtra[48];
extern const uint32_t kShortDistanceBase[8];
extern const uint32_t kShortDistanceExtra[8];

constexpr uint32_t kMainCount = 298;
constexpr uint32_t kDistCount = 48;
constexpr uint32_t kRecentCount = 28;
constexpr uint32_t kLzList = 374;
constexpr uint32_t kSymRepeat = 256;
constexpr uint32_t kSymNewTables = 269;

// Appends bits most significant first; the last byte is padded with zeros.
class BitWriter {
public:
    // Writes the low `count` bits of value (count 0..32), highest first.
    void Put(uint32_t value, uint32_t count);
    void PadToByte();
    size_t BitCount() const { return bitCount_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bitCount_ = 0;
};

// Reads `count` bits (at most 32) starting at bit offset `bitPos` of data,
// most significant first; bits past the end read as 0.
uint32_t BitsAt(const std::vector<uint8_t>& data, size_t bitPos, uint32_t count);

// A canonical code: codes are handed out by increasing length and, within one
// length, by increasing symbol value, starting from all zeros.
struct CanonicalCode {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;

    bool Has(uint32_t symbol) const { return symbol < lengths.size() && lengths[symbol] != 0; }
    // Writes the code of symbol; a symbol without a code is a test error.
    void Put(BitWriter& w, uint32_t symbol) const;
};
CanonicalCode MakeCanonicalCode(const std::vector<uint8_t>& lengths);

// Huffman code lengths (at most maxLength) for the given weights; weight 0
// gets no code, a single weighted symbol gets length 1.
std::vector<uint8_t> LengthsFromWeights(const std::vector<uint32_t>& weights, uint32_t maxLength = 15);

// One symbol of the length code with the value of its extra bits.
struct LengthItem {
    uint8_t symbol;
    uint8_t extra;
};

// What the decoder builds from a list of length items: entry i of the working
// list, starting from `previous` (which must hold at least `size` entries).
// A symbol 16 at position 0 repeats the value 0.
std::vector<uint8_t> ApplyLengthItems(const std::vector<LengthItem>& items,
                                      const std::vector<uint8_t>& previous, uint32_t size);

// Chooses length items that turn `previous` into `target` (same size or
// longer previous). With useRuns, zero runs use 17/18 and repeats use 16.
std::vector<LengthItem> PlanLengthItems(const std::vector<uint8_t>& target,
                                        const std::vector<uint8_t>& previous, bool useRuns);

struct TableHeader {
    bool audio = false;
    bool keep = false;
    uint32_t channels = 1;  // audio blocks only: 1..4
    std::vector<LengthItem> items;
    // The 19 lengths of the length code; left empty they are derived from the
    // frequencies of the item symbols.
    std::vector<uint8_t> lengthCodeLengths;
};
void WriteTableHeader(BitWriter& w, const TableHeader& header);

// A complete set of 374 lengths with every symbol coded, varied lengths.
std::vector<uint8_t> FullLzLengths(uint32_t seed = 1);

// Emits LZ symbols and keeps the model of the decoded output and of the
// decoder's match history. One encoder follows one solid stream: its output
// vector covers every member, and the history carries from member to member.
class LzEncoder {
public:
    LzEncoder();

    // A table header with these 374 lengths (without symbol 269 before it).
    void Header(const std::vector<uint8_t>& lengths, bool keep, bool useRuns = true);
    // Symbol 269 followed by a header.
    void NewTables(const std::vector<uint8_t>& lengths, bool keep, bool useRuns = true);

    void Literal(uint8_t value);
    void Literals(const std::string& text);
    // A new match that copies `length` bytes from `distance` back; the coded
    // length accounts for the distance bonuses.
    void NewMatch(uint32_t length, uint32_t distance);
    void RawNewMatch(uint32_t slot, uint32_t lengthExtra, uint32_t distSlot, uint32_t distExtra);
    // A match over the k-th most recent distance (k 1..4) copying `length`.
    void Recent(uint32_t k, uint32_t length);
    void RawRecent(uint32_t k, uint32_t slot, uint32_t extra);
    // A 2-byte match at distance 1..256.
    void Short(uint32_t distance);
    void RawShort(uint32_t slot, uint32_t extra);
    void Repeat();

    // The distance a Recent(k, ...) would copy from.
    uint32_t RecentDistance(uint32_t k) const { return ring_[(count_ - k) & 3]; }

    // Ends the current member: returns its packed bytes and the number of
    // bytes it decodes to, and starts the next member's bit stream.
    struct Member {
        std::vector<uint8_t> packed;
        uint32_t unpackedSize;
    };
    Member FinishMember();

    const std::vector<uint8_t>& Output() const { return out_; }
    const std::vector<uint8_t>& SavedLengths() const { return saved_; }
    uint32_t PreviousLength() const { return prevLength_; }
    uint32_t RingCount() const { return count_; }
    BitWriter& Writer() { return writer_; }
    const CanonicalCode& MainCode() const { return main_; }
    const CanonicalCode& DistCode() const { return dist_; }
    const CanonicalCode& RecentCode() const { return recent_; }

private:
    void Copy(uint32_t length, uint32_t distance);

    BitWriter writer_;
    CanonicalCode main_, dist_, recent_;
    std::vector<uint8_t> saved_;  // the decoder's previousLengths (1028)
    std::vector<uint8_t> out_;
    size_t memberStart_ = 0;
    uint32_t ring_[4] = {0, 0, 0, 0};
    uint32_t count_ = 0;
    uint32_t prevLength_ = 0;
    uint32_t prevDistance_ = 0;
};

// Random but valid streams. Lengths for all three LZ alphabets, some symbols
// left without a code, at least one literal always coded.
std::vector<uint8_t> RandomLzLengths(std::mt19937& rng);

struct RandomOpMix {
    uint32_t literal = 30;
    uint32_t newMatch = 30;
    uint32_t recent = 12;
    uint32_t shortMatch = 10;
    uint32_t repeat = 6;
    uint32_t newTables = 1;
    bool longMatches = false;         // prefer the long length slots
    size_t maxPackedBits = 7000 * 8;  // stop once the member's stream is this long
};

// Emits random symbols that the current tables can code until the member has
// produced `targetBytes` more bytes or its stream reached the bit budget.
// The last symbol always produces bytes, so that the step loop decodes every
// symbol that changes the decoder's state.
void EmitRandomOps(LzEncoder& enc, std::mt19937& rng, size_t targetBytes, const RandomOpMix& mix);

// A temporary file holding bytes, positioned at its start.
FILE* TempFileWith(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadWholeFile(FILE* f);

// Owns a zero-filled ExtractionContext (channel tables attached, CRC table
// built, generation 2) and a zero-filled 1 MiB window.
class DecoderHarness {
public:
    DecoderHarness();
    ~DecoderHarness();
    DecoderHarness(const DecoderHarness&) = delete;
    DecoderHarness& operator=(const DecoderHarness&) = delete;

    ExtractionContext* ctx() { return ctx_; }
    uint8_t* window() { return window_; }

    // Points inputStream at a fresh temporary file with these bytes and sets
    // packedLeft to their count.
    void SetInput(const std::vector<uint8_t>& packed);
    // Runs UnpackMember over one member and returns what it wrote.
    std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed, int32_t unpackedSize, uint32_t solid);

private:
    ExtractionContext* ctx_ = nullptr;
    uint8_t* window_ = nullptr;
    FILE* input_ = nullptr;
};

// Plain bitwise CRC-32 without final inversion, seeded by the caller.
uint32_t ReferenceCrc32(uint32_t crc, const std::vector<uint8_t>& data);

}  // namespace tavtest
