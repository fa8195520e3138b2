// Table reading: block headers with their keep bit, delta coding against the
// saved lengths, the run symbols 16/17/18, audio headers, the refill before a
// header, and the trailing tables at the end of a member.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/context.h"
#include "support/bit_writer.h"
#include "unpack/bit_input.h"
#include "unpack/huffman.h"
#include "unpack/tables.h"

using namespace tavtest;

namespace {

// Puts bytes into the input buffer at `pos` as if a fill had delivered them.
void LoadInput(DecoderHarness& h, const std::vector<uint8_t>& bytes, uint32_t pos = 0) {
    // The bytes are copied straight into the decoder's input array, with the read cursor at `pos`,
    // bit 0, and `inputValid` at the end of the copy. The decoder then treats them as already
    // buffered, and no fill or packed-size bookkeeping runs. The assertion keeps the copy inside
    // the array.
    DecoderState& d = h.ctx()->decoder;
    ASSERT_LE(pos + bytes.size(), kInputBufferSize);
    std::memcpy(d.input + pos, bytes.data(), bytes.size());
    d.inputPos = pos;
    d.inputBit = 0;
    d.inputValid = pos + static_cast<uint32_t>(bytes.size());
}

// Returns a copy of `previousLengths[from, from + count)`. The tests compare it with the list a
// header should leave behind, which is also what the next keep-bit header adds its deltas to.
std::vector<uint8_t> Saved(DecoderHarness& h, uint32_t from, uint32_t count) {
    const uint8_t* p = h.ctx()->decoder.previousLengths + from;
    return std::vector<uint8_t>(p, p + count);
}

// Copies `count` elements starting at `from`. The tests use it to split the 374-entry LZ list into
// its main part (0..297), distance part (298..345) and recent-length part (346..373), since 298 +
// 48 + 28 = 374.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t count) {
    return std::vector<uint8_t>(v.begin() + from, v.begin() + from + count);
}

// Gives the decoder's bit offset inside the input array: whole bytes times 8 plus the bit within
// the current byte. For example, inputPos 3 with inputBit 5 gives 29. It equals the writer's
// BitCount only while no refill has moved the buffer.
uint32_t BitPosition(DecoderHarness& h) {
    return h.ctx()->decoder.inputPos * 8 + h.ctx()->decoder.inputBit;
}

// Writes each symbol with `code` and checks that `table` decodes them back.
void ExpectDecodes(DecoderHarness& h, const DecodeTable* table, const CanonicalCode& code,
                   const std::vector<uint32_t>& symbols, uint32_t startBit,
                   const std::vector<uint8_t>& stream) {
    // Each symbol is checked twice. First the written stream must hold that symbol's code at the
    // running offset, so a layout error is reported as the writer's fault. Then the decoder must
    // return the symbol and advance by exactly the code's length. Every symbol passed in must have
    // a nonzero length in `code`.
    uint32_t bit = startBit;
    for (uint32_t s : symbols) {
        ASSERT_TRUE(code.Has(s)) << s;
        ASSERT_EQ(BitsAt(stream, bit, code.lengths[s]), code.codes[s]) << "stream layout";
        EXPECT_EQ(DecodeSymbol(h.ctx(), table), s);
        bit += code.lengths[s];
        EXPECT_EQ(BitPosition(h), bit);
    }
}

// Every value is reduced mod 16, so each entry is a usable code length (0..15). The seed only
// shifts the sequence: with seed 1, entry 0 is 3 and entry 5 is (35 + 3 + 1) % 16 = 7.
std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    for (uint32_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>((i * 7 + seed * 3 + i / 5) % 16);
    return v;
}

// One LZ header followed by symbols from each of its three codes, in the order main, distance,
// recent. The decoder must stop exactly at the header's end, build each table from its slice, and
// save all 374 lengths.
TEST(TableReading, LzHeaderBuildsAllThreeTablesFromTheirSlices) {
    DecoderHarness h;
    const std::vector<uint8_t> lengths = FullLzLengths(3);
    BitWriter w;
    TableHeader header;
    header.items = PlanLengthItems(lengths, std::vector<uint8_t>(1028, 0), true);
    WriteTableHeader(w, header);
    // This is taken before any symbol is written, so it marks the exact bit where ReadCodeTables
    // must leave the cursor.
    const uint32_t headerBits = static_cast<uint32_t>(w.BitCount());
    const CanonicalCode main = MakeCanonicalCode(Slice(lengths, 0, 298));
    const CanonicalCode dist = MakeCanonicalCode(Slice(lengths, 298, 48));
    const CanonicalCode recent = MakeCanonicalCode(Slice(lengths, 346, 28));
    const std::vector<uint32_t> mainSyms = {0, 297, 65, 269, 256, 270, 255};
    const std::vector<uint32_t> distSyms = {0, 47, 26, 36};
    const std::vector<uint32_t> recentSyms = {0, 27, 13};
    for (uint32_t s : mainSyms) main.Put(w, s);
    for (uint32_t s : distSyms) dist.Put(w, s);
    for (uint32_t s : recentSyms) recent.Put(w, s);
    // Padding flushes the last partial byte into Bytes(); otherwise the final symbol's bits would
    // not reach the input.
    w.PadToByte();
    LoadInput(h, w.Bytes());

    ReadCodeTables(h.ctx());
    DecoderState& d = h.ctx()->decoder;
    EXPECT_EQ(BitPosition(h), headerBits);
    EXPECT_EQ(d.audioFlag, 0u);
    EXPECT_EQ(d.mainTable.symbolCount, 298u);
    EXPECT_EQ(d.distanceTable.symbolCount, 48u);
    EXPECT_EQ(d.recentLengthTable.symbolCount, 28u);
    EXPECT_EQ(d.lengthCodeTable.symbolCount, 19u);
    EXPECT_EQ(Saved(h, 0, 374), lengths);
    // The tables are used one after another from the running position: distance symbols start
    // where the main ones ended, and recent-length symbols where those ended.
    ExpectDecodes(h, &d.mainTable, main, mainSyms, headerBits, w.Bytes());
    uint32_t bit = BitPosition(h);
    ExpectDecodes(h, &d.distanceTable, dist, distSyms, bit, w.Bytes());
    bit = BitPosition(h);
    ExpectDecodes(h, &d.recentLengthTable, recent, recentSyms, bit, w.Bytes());
}

// Keep bit 0 clears all 1028 saved lengths before the list is read: a
// four-channel audio list (1028 entries) shows every entry as its symbol.
TEST(TableReading, KeepBitZeroClearsAll1028SavedLengths) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    // Every saved length is set to 7 beforehand, so any entry the clear missed would show up as a
    // different value.
    std::memset(d.previousLengths, 7, sizeof d.previousLengths);
    const std::vector<uint8_t> list = Pattern(1028, 1);
    BitWriter w;
    TableHeader header;
    header.audio = true;
    header.channels = 4;
    header.items = PlanLengthItems(list, std::vector<uint8_t>(1028, 0), false);
    WriteTableHeader(w, header);
    const uint32_t endBits = static_cast<uint32_t>(w.BitCount());
    w.PadToByte();
    LoadInput(h, w.Bytes());
    ReadCodeTables(h.ctx());
    EXPECT_EQ(Saved(h, 0, 1028), list);
    // 0x8000 is the value the decoder uses to mark audio mode. Four channels of 257 symbols each
    // make up the whole 1028-entry list, so every saved length is used.
    EXPECT_EQ(d.audioFlag, 0x8000u);
    EXPECT_EQ(d.channelCount, 4);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(d.channelTables[c]->symbolCount, 257u) << c;
    EXPECT_EQ(BitPosition(h), endBits);
}

TEST(TableReading, KeepBitZeroOnAnLzHeaderIgnoresTheOldLengths) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    // With the saved lengths all 9, a decoder that still added deltas under keep bit 0 would shift
    // every entry away from `list`.
    std::memset(d.previousLengths, 9, sizeof d.previousLengths);
    const std::vector<uint8_t> list = Pattern(374, 2);
    BitWriter w;
    TableHeader header;
    header.items = PlanLengthItems(list, std::vector<uint8_t>(374, 0), false);
    WriteTableHeader(w, header);
    w.PadToByte();
    LoadInput(h, w.Bytes());
    ReadCodeTables(h.ctx());
    EXPECT_EQ(Saved(h, 0, 374), list);
}

// Keep bit 1: entries are (symbol + saved length) mod 16; 16 copies the entry
// just produced (after its delta), 17 and 18 write plain zeros.
TEST(TableReading, KeepBitOneCodesDeltasModulo16) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    std::vector<uint8_t> previous(1028);
    // The saved value at entry i is (5i + 12) % 16. So entry 0 is 12, entry 1 is 1 and entry 6 is
    // 10, which are the bases the item comments below add to.
    for (uint32_t i = 0; i < 1028; ++i) previous[i] = static_cast<uint8_t>((i * 5 + 12) % 16);
    std::memcpy(d.previousLengths, previous.data(), 1028);

    std::vector<LengthItem> items = {
        {7, 0},     // 0: 12 + 7 = 19 -> 3
        {0, 0},     // 1: the saved length 1 again
        {16, 1},    // 2..5: four copies of entry 1 (1), not the saved 6, 11, 0, 5
        {15, 0},    // 6: 10 + 15 -> 9
        {17, 2},    // 7..11: five zeros
        {18, 127},  // 12..149: 138 zeros
    };
    for (uint32_t i = 150; i < 374; ++i) items.push_back({static_cast<uint8_t>(i % 16), 0});
    // The model's result is checked against the hand-worked entries first. If the later comparison
    // fails, that points at the decoder rather than at the expectation.
    const std::vector<uint8_t> expected = ApplyLengthItems(items, previous, 374);
    ASSERT_EQ(expected[0], 3);
    ASSERT_EQ(expected[6], 9);

    BitWriter w;
    TableHeader header;
    header.keep = true;
    header.items = items;
    WriteTableHeader(w, header);
    const uint32_t endBits = static_cast<uint32_t>(w.BitCount());
    w.PadToByte();
    LoadInput(h, w.Bytes());
    ReadCodeTables(h.ctx());

    const std::vector<uint8_t> got = Saved(h, 0, 374);
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[1], 1);
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(got[i], 1) << i;
    EXPECT_EQ(got[6], 9);
    for (int i = 7; i < 150; ++i) EXPECT_EQ(got[i], 0) << i;
    // Past the zero runs each entry is the saved value plus i % 16. For i = 150 the saved value is
    // 762 % 16 = 10 and the symbol is 6, giving 16 % 16 = 0.
    for (uint32_t i = 150; i < 374; ++i) EXPECT_EQ(got[i], (previous[i] + i % 16) % 16) << i;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(BitPosition(h), endBits);
}

// A symbol 16 as the very first entry has nothing to copy; the decoder repeats
// the value 0 (not the saved length at that position).
TEST(TableReading, RepeatAtListStartRepeatsZero) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    std::memset(d.previousLengths, 5, sizeof d.previousLengths);
    // Value 2 makes the run five entries long, as the counts in the test below show for 16 and 17
    // (value + 3).
    std::vector<LengthItem> items = {{16, 2}};  // five entries
    // Under the keep bit, symbol 1 added to the saved 5 gives 6. Entries 0..4 read 0 only because
    // the run at the start copies zero, not the saved 5.
    for (uint32_t i = 5; i < 374; ++i) items.push_back({1, 0});
    BitWriter w;
    TableHeader header;
    header.keep = true;
    header.items = items;
    WriteTableHeader(w, header);
    const uint32_t endBits = static_cast<uint32_t>(w.BitCount());
    w.PadToByte();
    LoadInput(h, w.Bytes());
    ReadCodeTables(h.ctx());
    const std::vector<uint8_t> got = Saved(h, 0, 374);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], 0) << i;
    for (uint32_t i = 5; i < 374; ++i) EXPECT_EQ(got[i], 6) << i;
    EXPECT_EQ(BitPosition(h), endBits);
}

// A run never passes the end of the list: symbol 18 with value 127 at
// position 300 writes the 74 zeros up to 373 and the rest is dropped, so the
// symbols after the header are read from the right place.
TEST(TableReading, LongZeroRunIsCutAtTheListEnd) {
    struct Case {
        const char* name;
        uint32_t runStart;
    };
    // A run of 18/127 covers 138 entries. From 300 it would reach 437 but stops after 74 entries.
    // From 236 it ends exactly at 374. From 373 only one zero is written.
    const Case cases[] = {{"run at 300", 300}, {"run at 236 ends exactly", 236}, {"run at 373", 373}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderHarness h;
        DecoderState& d = h.ctx()->decoder;
        std::memset(d.previousLengths, 4, sizeof d.previousLengths);
        const std::vector<uint8_t> full = FullLzLengths(4);
        std::vector<uint8_t> target(full.begin(), full.begin() + c.runStart);
        // Items are planned only up to the run start, so the long run is the last item and its
        // tail is the part that gets dropped.
        std::vector<LengthItem> items = PlanLengthItems(target, std::vector<uint8_t>(1028, 0), true);
        items.push_back({18, 127});
        std::vector<uint8_t> expected = target;
        expected.resize(374, 0);
        // The model must agree that the run is cut at 374 before the decoder is held to the same
        // result.
        ASSERT_EQ(ApplyLengthItems(items, std::vector<uint8_t>(1028, 0), 374), expected);

        BitWriter w;
        TableHeader header;
        header.items = items;
        WriteTableHeader(w, header);
        const uint32_t headerBits = static_cast<uint32_t>(w.BitCount());
        const CanonicalCode main = MakeCanonicalCode(Slice(expected, 0, 298));
        // Every symbol here is below 236, the earliest run start, so each keeps the nonzero length
        // it has in `full` and can be coded after the header.
        const std::vector<uint32_t> after = {235, 1, 100, 17};
        for (uint32_t s : after) main.Put(w, s);
        w.PadToByte();
        LoadInput(h, w.Bytes());
        ReadCodeTables(h.ctx());
        EXPECT_EQ(Saved(h, 0, 374), expected);
        EXPECT_EQ(BitPosition(h), headerBits);
        ExpectDecodes(h, &d.mainTable, main, after, headerBits, w.Bytes());
    }
}

// The same cut at the end of the longest list, four audio channels.
TEST(TableReading, ZeroRunIsCutAtTheEndOfAFourChannelList) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    std::vector<uint8_t> target = Pattern(1000, 4);
    // The first 257 entries come from equal weights with a cap of 15, so channel 0 gets a complete
    // code. The run after entry 1000 writes 28 zeros and is cut at entry 1028.
    const std::vector<uint8_t> first = LengthsFromWeights(std::vector<uint32_t>(257, 1), 15);
    std::copy(first.begin(), first.end(), target.begin());
    std::vector<LengthItem> items = PlanLengthItems(target, std::vector<uint8_t>(1028, 0), true);
    items.push_back({18, 127});
    std::vector<uint8_t> expected = target;
    expected.resize(1028, 0);
    BitWriter w;
    TableHeader header;
    header.audio = true;
    header.channels = 4;
    header.items = items;
    WriteTableHeader(w, header);
    const uint32_t headerBits = static_cast<uint32_t>(w.BitCount());
    const CanonicalCode ch0 = MakeCanonicalCode(Slice(expected, 0, 257));
    const std::vector<uint32_t> after = {1, 2, 100};
    for (uint32_t s : after) ch0.Put(w, s);
    w.PadToByte();
    LoadInput(h, w.Bytes());
    ReadCodeTables(h.ctx());
    EXPECT_EQ(Saved(h, 0, 1028), expected);
    EXPECT_EQ(BitPosition(h), headerBits);
    ExpectDecodes(h, d.channelTables[0], ch0, after, headerBits, w.Bytes());
}

TEST(TableReading, ZeroRunsOf17And18HaveTheirCounts) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    std::memset(d.previousLengths, 3, sizeof d.previousLengths);
    // 18/127 -> 138, 17/7 -> 10, 17/0 -> 3, 18/0 -> 11: 162 zeros, then 1s.
    std::vector<LengthItem> items = {{18, 127}, {2, 0}, {17, 7}, {2, 0}, {17, 0}, {2, 0}, {18, 0}};
    // That is 165 entries in all. Each {2, 0} between the runs adds 2 to the saved 3, which is why
    // the expected non-run entries are 5. The single 5s sit at 138, 149 and 153.
    const uint32_t zerosEnd = 138 + 1 + 10 + 1 + 3 + 1 + 11;
    for (uint32_t i = zerosEnd; i < 374; ++i) items.push_back({2, 0});
    BitWriter w;
    TableHeader header;
    header.keep = true;
    header.items = items;
    WriteTableHeader(w, header);
    w.PadToByte();
    LoadInput(h, w.Bytes());
    ReadCodeTables(h.ctx());
    const std::vector<uint8_t> got = Saved(h, 0, 374);
    std::vector<uint8_t> expected(374, 5);
    for (uint32_t i = 0; i < 138; ++i) expected[i] = 0;
    for (uint32_t i = 139; i < 149; ++i) expected[i] = 0;
    for (uint32_t i = 150; i < 153; ++i) expected[i] = 0;
    for (uint32_t i = 154; i < 165; ++i) expected[i] = 0;
    EXPECT_EQ(got, expected);
}

// An audio header with channel bits 01: two channels, a 514-entry list, two
// channel tables; the LZ tables stay as the last LZ header left them.
TEST(TableReading, AudioHeaderBuildsChannelTablesOnly) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    const std::vector<uint8_t> lz = FullLzLengths(5);
    std::vector<uint8_t> audio(514);
    {
        // Two different weight patterns give the two channels different codes. A channel decoded
        // with the other channel's table would then return wrong symbols.
        std::vector<uint32_t> weights(257);
        for (uint32_t i = 0; i < 257; ++i) weights[i] = 1 + (i * 13) % 17;
        const std::vector<uint8_t> a = LengthsFromWeights(weights, 15);
        for (uint32_t i = 0; i < 257; ++i) weights[i] = 1 + (i * 5) % 29;
        const std::vector<uint8_t> b = LengthsFromWeights(weights, 15);
        std::copy(a.begin(), a.end(), audio.begin());
        std::copy(b.begin(), b.end(), audio.begin() + 257);
    }
    BitWriter w;
    TableHeader first;
    first.items = PlanLengthItems(lz, std::vector<uint8_t>(1028, 0), true);
    WriteTableHeader(w, first);
    // The first call must stop here, before the audio header. The LZ tables are snapshotted
    // bytewise at this point so the audio header can be shown to leave them untouched.
    const uint32_t audioStart = static_cast<uint32_t>(w.BitCount());
    TableHeader second;
    second.audio = true;
    second.channels = 2;
    second.items = PlanLengthItems(audio, std::vector<uint8_t>(1028, 0), true);
    WriteTableHeader(w, second);
    const uint32_t afterAudio = static_cast<uint32_t>(w.BitCount());
    const CanonicalCode ch0 = MakeCanonicalCode(Slice(audio, 0, 257));
    const CanonicalCode ch1 = MakeCanonicalCode(Slice(audio, 257, 257));
    ch0.Put(w, 256);
    ch0.Put(w, 3);
    ch1.Put(w, 256);
    ch1.Put(w, 200);
    w.PadToByte();
    LoadInput(h, w.Bytes());

    ReadCodeTables(h.ctx());
    ASSERT_EQ(BitPosition(h), audioStart);
    DecodeTable mainBefore, distBefore, recentBefore;
    std::memcpy(&mainBefore, &d.mainTable, sizeof mainBefore);
    std::memcpy(&distBefore, &d.distanceTable, sizeof distBefore);
    std::memcpy(&recentBefore, &d.recentLengthTable, sizeof recentBefore);

    ReadCodeTables(h.ctx());
    EXPECT_EQ(BitPosition(h), afterAudio);
    EXPECT_EQ(d.audioFlag, 0x8000u);
    EXPECT_EQ(d.channelCount, 2);
    // Reading the audio header restarts the channel rotation at channel 0.
    EXPECT_EQ(d.currentChannel, 0);
    EXPECT_EQ(Saved(h, 0, 514), audio);
    EXPECT_EQ(std::memcmp(&mainBefore, &d.mainTable, sizeof mainBefore), 0);
    EXPECT_EQ(std::memcmp(&distBefore, &d.distanceTable, sizeof distBefore), 0);
    EXPECT_EQ(std::memcmp(&recentBefore, &d.recentLengthTable, sizeof recentBefore), 0);
    // The channel pointers must point into the decoder's own table store, in order.
    ASSERT_EQ(d.channelTables[0], &d.channelTableStore[0]);
    ASSERT_EQ(d.channelTables[1], &d.channelTableStore[1]);
    EXPECT_EQ(d.channelTables[0]->symbolCount, 257u);
    EXPECT_EQ(d.channelTables[1]->symbolCount, 257u);
    // Each table is passed explicitly, so this checks the codes themselves and not how the decoder
    // steps between channels.
    ExpectDecodes(h, d.channelTables[0], ch0, {256, 3}, afterAudio, w.Bytes());
    ExpectDecodes(h, d.channelTables[1], ch1, {256, 200}, BitPosition(h), w.Bytes());
}

// An LZ header after an audio header clears the audio flag and leaves the
// channel count alone.
TEST(TableReading, LzHeaderAfterAudioKeepsChannelCount) {
    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    BitWriter w;
    TableHeader audio;
    audio.audio = true;
    audio.channels = 3;
    // 771 entries are three channels of 257.
    audio.items = PlanLengthItems(Pattern(771, 6), std::vector<uint8_t>(1028, 0), true);
    WriteTableHeader(w, audio);
    const std::vector<uint8_t> lz = FullLzLengths(6);
    TableHeader next;
    next.items = PlanLengthItems(lz, std::vector<uint8_t>(1028, 0), true);
    WriteTableHeader(w, next);
    const uint32_t endBits = static_cast<uint32_t>(w.BitCount());
    w.PadToByte();
    LoadInput(h, w.Bytes());
    ReadCodeTables(h.ctx());
    EXPECT_EQ(d.channelCount, 3);
    EXPECT_EQ(d.audioFlag, 0x8000u);
    ReadCodeTables(h.ctx());
    // The LZ header turns audio mode off but keeps the channel count of 3 from the audio header.
    EXPECT_EQ(d.audioFlag, 0u);
    EXPECT_EQ(d.channelCount, 3);
    EXPECT_EQ(Saved(h, 0, 374), lz);
    EXPECT_EQ(BitPosition(h), endBits);
}

// The header test at entry refills when inputPos is above 8167: a header
// starting at 8170 is read after a refill, one at 8167 without one.
TEST(TableReading, RefillBeforeAHeaderOnlyAbove8167) {
    struct Case {
        uint32_t start;
        bool refill;
    };
    // 8160 and 8167 are read in place; 8168 and 8170 are just past the threshold and need a refill
    // first.
    const Case cases[] = {{8160, false}, {8167, false}, {8168, true}, {8170, true}};
    // Entries 0 and 1 have length 1, the rest 0: a 13-byte header.
    std::vector<uint8_t> list(374, 0);
    list[0] = 1;
    list[1] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "header at " << c.start);
        BitWriter w;
        // Filler bytes put the header at exactly byte `c.start` of the stream.
        for (uint32_t i = 0; i < c.start; ++i) w.Put(0xA5, 8);
        TableHeader header;
        header.items = PlanLengthItems(list, std::vector<uint8_t>(1028, 0), true);
        // The 13-byte size asserted below holds only for this five-item plan, so the plan itself
        // is checked first.
        ASSERT_EQ(header.items.size(), 5u);
        WriteTableHeader(w, header);
        ASSERT_EQ(w.BitCount(), (c.start + 13) * 8u);
        const std::vector<uint32_t> after = {1, 0, 1, 1, 0};
        const CanonicalCode main = MakeCanonicalCode(Slice(list, 0, 298));
        for (uint32_t s : after) main.Put(w, s);
        w.PadToByte();
        std::vector<uint8_t> bytes = w.Bytes();
        // The stream is extended to 8292 bytes. The first fill takes 8192 and leaves packedLeft at
        // 100, and a refill drains the rest to 0.
        bytes.resize(8192 + 100, 0x5A);

        DecoderHarness h;
        DecoderState& d = h.ctx()->decoder;
        std::memset(d.previousLengths, 9, sizeof d.previousLengths);
        h.SetInput(bytes);
        RefillInput(h.ctx(), 1);
        // The cursor is moved straight to the header; the filler is never decoded.
        d.inputPos = c.start;
        ReadCodeTables(h.ctx());
        EXPECT_EQ(Saved(h, 0, 374), list);
        // A refill moves the buffer down by 8160 bytes, which is c.start % 32 for these starts. At
        // 8170 the header is then at index 10, so it ends at 23; without a refill, 8167 ends at
        // 8180.
        const uint32_t base = c.refill ? c.start % 32 : c.start;
        EXPECT_EQ(d.inputPos, base + 13);
        EXPECT_EQ(d.inputBit, 0u);
        EXPECT_EQ(h.ctx()->packedLeft, c.refill ? 0 : 100);
        for (uint32_t s : after) EXPECT_EQ(DecodeSymbol(h.ctx(), &d.mainTable), s);
    }
}

// The code-length list refills before a symbol when inputPos is above 8187,
// and a header read across a refill comes out the same.
TEST(TableReading, ListReadAcrossARefill) {
    const std::vector<uint8_t> lengths = FullLzLengths(8);
    BitWriter w;
    // 8100 filler bytes and 3 extra bits put the header at bit 64803, off a byte boundary.
    for (uint32_t i = 0; i < 8100; ++i) w.Put(0x3C, 8);
    w.Put(5, 3);  // start off a byte boundary
    TableHeader header;
    header.items = PlanLengthItems(lengths, std::vector<uint8_t>(1028, 0), false);
    WriteTableHeader(w, header);
    const uint32_t headerEnd = static_cast<uint32_t>(w.BitCount());
    const CanonicalCode main = MakeCanonicalCode(Slice(lengths, 0, 298));
    const std::vector<uint32_t> after = {10, 290, 269, 0};
    for (uint32_t s : after) main.Put(w, s);
    w.PadToByte();
    // The header must end past byte 8192, so its list runs beyond the first fill.
    ASSERT_GT(headerEnd / 8, 8192u);

    DecoderHarness h;
    DecoderState& d = h.ctx()->decoder;
    h.SetInput(w.Bytes());
    RefillInput(h.ctx(), 1);
    // The first 16 bits plus 4049 more make 4050 × 16 = 64800 bits (8100 bytes). The 3 bits after
    // that reach the header.
    ConsumeBits(h.ctx(), 16);
    for (uint32_t i = 1; i < 8100 / 2; ++i) ConsumeBits(h.ctx(), 16);
    ConsumeBits(h.ctx(), 3);
    ASSERT_EQ(d.inputPos, 8100u);
    ReadCodeTables(h.ctx());
    EXPECT_EQ(Saved(h, 0, 374), lengths);
    // One refill happened: the buffer index is 8160 below the stream offset.
    EXPECT_EQ(d.inputPos * 8 + d.inputBit, headerEnd - 8160 * 8);
    for (uint32_t s : after) EXPECT_EQ(DecodeSymbol(h.ctx(), &d.mainTable), s);
}

// ReadTrailingTables decodes only with at least five buffered bytes from the
// current byte on; it reads tables only for 269 (LZ) or 256 (audio).
TEST(TableReading, TrailingTables) {
    struct Case {
        const char* name;
        bool audio;
        uint32_t symbol;
        uint32_t validAhead;
        bool consumes;
        bool readsTables;
    };
    // Four bytes ahead leaves the cursor untouched. With five or more, a symbol is decoded. Only
    // 269 on LZ and 256 on audio go on to read the next header; any other symbol is only recorded
    // in lastSymbol.
    const Case cases[] = {
        {"LZ 269, four bytes ahead", false, 269, 4, false, false},
        {"LZ 269, five bytes ahead", false, 269, 5, true, true},
        {"LZ 269, many bytes ahead", false, 269, 200, true, true},
        {"LZ literal, five bytes ahead", false, 'A', 5, true, false},
        {"LZ 256, five bytes ahead", false, 256, 5, true, false},
        {"audio 256, four bytes ahead", true, 256, 4, false, false},
        {"audio 256, five bytes ahead", true, 256, 5, true, true},
        {"audio other symbol, five bytes ahead", true, 20, 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> first = FullLzLengths(10);
        const std::vector<uint8_t> second = FullLzLengths(11);
        const std::vector<uint8_t> audioList = LengthsFromWeights(std::vector<uint32_t>(257, 1), 15);

        BitWriter w;
        TableHeader h1;
        h1.items = PlanLengthItems(first, std::vector<uint8_t>(1028, 0), true);
        WriteTableHeader(w, h1);
        // The trailing symbol is coded with the code in force at that point: the first header's
        // main code, or the one-channel audio code after the audio header.
        CanonicalCode trailingCode = MakeCanonicalCode(Slice(first, 0, 298));
        std::vector<uint8_t> savedBefore = first;
        if (c.audio) {
            TableHeader h2;
            h2.audio = true;
            h2.channels = 1;
            h2.items = PlanLengthItems(audioList, std::vector<uint8_t>(1028, 0), true);
            WriteTableHeader(w, h2);
            trailingCode = MakeCanonicalCode(audioList);
            savedBefore = audioList;
        }
        const uint32_t symbolStart = static_cast<uint32_t>(w.BitCount());
        trailingCode.Put(w, c.symbol);
        const uint32_t symbolEnd = static_cast<uint32_t>(w.BitCount());
        TableHeader next;
        next.items = PlanLengthItems(second, std::vector<uint8_t>(1028, 0), true);
        WriteTableHeader(w, next);
        const uint32_t nextEnd = static_cast<uint32_t>(w.BitCount());
        w.PadToByte();

        DecoderHarness h;
        DecoderState& d = h.ctx()->decoder;
        LoadInput(h, w.Bytes());
        ReadCodeTables(h.ctx());
        // The second call reads the audio header, so the decoder is in audio mode when the
        // trailing symbol comes.
        if (c.audio) ReadCodeTables(h.ctx());
        ASSERT_EQ(BitPosition(h), symbolStart);
        // Shrinking inputValid controls how many buffered bytes lie ahead of the current byte,
        // which is the condition ReadTrailingTables tests.
        d.inputValid = d.inputPos + c.validAhead;
        ReadTrailingTables(h.ctx());
        if (!c.consumes) {
            EXPECT_EQ(BitPosition(h), symbolStart);
        } else if (!c.readsTables) {
            EXPECT_EQ(BitPosition(h), symbolEnd);
            EXPECT_EQ(d.lastSymbol, c.symbol);
        } else {
            EXPECT_EQ(BitPosition(h), nextEnd);
        }
        // When tables are read, the new LZ list replaces the saved lengths and clears audio mode.
        // Otherwise both the saved lengths and the mode stay as the earlier headers left them.
        if (c.readsTables) {
            EXPECT_EQ(Saved(h, 0, 374), second);
            EXPECT_EQ(d.audioFlag, 0u);
        } else {
            EXPECT_EQ(Saved(h, 0, static_cast<uint32_t>(savedBefore.size())), savedBefore);
            EXPECT_EQ(d.audioFlag, c.audio ? 0x8000u : 0u);
        }
    }
}

}  // namespace
