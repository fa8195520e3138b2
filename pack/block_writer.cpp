#include "pack/block_writer.h"

#include <cstring>

#include "pack/format_tables.h"
#include "pack/huffman_lengths.h"
#include "pack/length_tuning.h"
#include "pack/table_header.h"

namespace pack {

namespace {

// Zero bytes behind the last symbol: decoders that look a few bytes ahead of
// the bits they consume find data there, while fewer than five bytes remain
// from the last byte read, so no decoder takes them for trailing tables.
constexpr uint32_t kTrailingSlack = 3;
constexpr uint32_t kDistanceOffset = kMainSymbols;
constexpr uint32_t kRecentOffset = kMainSymbols + kDistanceSymbols;

void PutSymbol(BitOutput* out, const TableState& t, uint32_t listIndex) {
    PutBits(out, t.codes[listIndex], t.lengths.list[listIndex]);
}

void WriteToken(BitOutput* out, const TableState& t, const LzToken& token) {
    switch (token.kind) {
        case kTokenLiteral:
            PutSymbol(out, t, token.value);
            break;
        case kTokenRepeat:
            PutSymbol(out, t, kRepeatSymbol);
            break;
        case kTokenRecent: {
            uint32_t v = token.length - RecentMatchBonus(token.distance) - kMinRecentCoded;
            uint32_t slot = LengthSlot(v);
            PutSymbol(out, t, kRepeatSymbol + token.value);
            PutSymbol(out, t, kRecentOffset + slot);
            PutBits(out, v - ::LengthBase[slot], ::LengthExtra[slot]);
            break;
        }
        case kTokenShort: {
            uint32_t v = token.distance - 1;
            uint32_t slot = ShortSlot(v);
            PutSymbol(out, t, kFirstShortSymbol + slot);
            PutBits(out, v - ::ShortDistanceBase[slot], ::ShortDistanceExtra[slot]);
            break;
        }
        case kTokenNew: {
            uint32_t v = token.length - NewMatchBonus(token.distance) - kMinNewMatchCoded;
            uint32_t slot = LengthSlot(v);
            PutSymbol(out, t, kFirstMatchSymbol + slot);
            PutBits(out, v - ::LengthBase[slot], ::LengthExtra[slot]);
            uint32_t d = token.distance - 1;
            uint32_t dslot = DistanceSlot(d);
            PutSymbol(out, t, kDistanceOffset + dslot);
            PutBits(out, d - ::DistanceBase[dslot], ::DistanceExtra[dslot]);
            break;
        }
        default:
            break;
    }
}

void InstallTables(TableState* t, const BlockLengths& lengths) {
    t->lengths = lengths;
    BuildCanonicalCodes(lengths.list, kMainSymbols, t->codes);
    BuildCanonicalCodes(lengths.list + kDistanceOffset, kDistanceSymbols, t->codes + kDistanceOffset);
    BuildCanonicalCodes(lengths.list + kRecentOffset, kRecentLengthSymbols, t->codes + kRecentOffset);
    std::memcpy(t->saved, lengths.list, kLzListSize);
    t->inForce = true;
}

bool HasSymbols(const std::vector<LzToken>& tokens) {
    for (const LzToken& token : tokens) {
        if (token.kind != kTokenMemberEnd) return true;
    }
    return false;
}

// Ends the member being written. A member without a single symbol (an empty
// file inside a solid stream) gets symbol 269 and the tables in force once
// more: the decoder reads them as the member's trailing tables and nothing
// changes, while a decoder that walks the solid stream by members finds data
// where it expects some.
void EndMemberBits(MemberOutput* out, const TableState& t) {
    if (out->bits.bytes.empty() && out->bits.pendingBits == 0 && t.inForce) {
        PutSymbol(&out->bits, t, kNewTablesSymbol);
        WriteTableHeader(&out->bits, PlanTableHeader(t.lengths.list, t.saved));
    }
    FinishMemberBits(out);
}

}  // namespace

void ResetTableState(TableState* t) {
    std::memset(t, 0, sizeof *t);
}

void FinishMemberBits(MemberOutput* out) {
    FlushBits(&out->bits);
    out->bits.bytes.insert(out->bits.bytes.end(), kTrailingSlack, 0);
    out->finished.push_back(std::move(out->bits.bytes));
    ResetBits(&out->bits);
}

void WriteBlock(const std::vector<LzToken>& tokens, const SymbolStats& stats, bool tuneLengths, TableState* t,
                MemberOutput* out) {
    size_t next = 0;
    if (t->inForce) {
        // Tables in force stay for a block of empty members; otherwise the
        // switch goes into the member that holds the block's first symbol.
        if (!HasSymbols(tokens)) {
            for (size_t i = 0; i < tokens.size(); i++) EndMemberBits(out, *t);
            return;
        }
        while (tokens[next].kind == kTokenMemberEnd) {
            EndMemberBits(out, *t);
            next++;
        }
    }
    BlockLengths lengths;
    LengthsFromStats(stats, &lengths);
    if (tuneLengths) TuneLengths(stats, t->saved, &lengths);
    TableHeaderPlan plan = PlanTableHeader(lengths.list, t->saved);
    if (t->inForce) PutSymbol(&out->bits, *t, kNewTablesSymbol);
    WriteTableHeader(&out->bits, plan);
    InstallTables(t, lengths);
    for (; next < tokens.size(); next++) {
        if (tokens[next].kind == kTokenMemberEnd)
            EndMemberBits(out, *t);
        else
            WriteToken(&out->bits, *t, tokens[next]);
    }
}

}  // namespace pack
