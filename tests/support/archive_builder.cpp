/*
 * Builds archive images byte by byte, so that reader tests can feed in both valid and deliberately
 * broken input. Every header starts with a 16-bit CRC field that is written as zero and patched
 * once the rest of the header is in place. Fields are written little-endian, and MemberRecipe
 * overrides allow sizes, the CRC and the name length to disagree with the bytes actually written.
 * ExecutablePrefix supplies leading bytes that can be placed in front of an archive.
 */
#include "support/archive_builder.h"

namespace archtest {

namespace {

// Writes the low 16 bits of v, least significant byte first; higher bits are dropped.
void Put16(Bytes* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Overwrites two bytes that were written earlier, so at + 1 must already lie inside the buffer.
void Set16(Bytes* out, size_t at, uint32_t v) {
    (*out)[at] = static_cast<uint8_t>(v);
    (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// HEAD_CRC: low 16 bits of the CRC-32 over the header from HEAD_TYPE on.
void FixHeaderCrc(Bytes* out, size_t headerStart, size_t crcEnd) {
    // Reading starts at headerStart + 2 so that the CRC field itself is skipped; crcEnd lets
    // callers leave trailing bytes out of the CRC.
    uint32_t crc = ReferenceCrc32(out->data() + headerStart + 2, crcEnd - headerStart - 2);
    Set16(out, headerStart, crc & 0xFFFF);
}

}  // namespace

// This is the standard reflected CRC-32, computed bit by bit, with all-ones start and final
// values. The nine characters "123456789" give 0xCBF43926.
uint32_t ReferenceCrc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

uint32_t ReferenceCrc32(const Bytes& data) {
    return ReferenceCrc32(data.data(), data.size());
}

Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
    // Seconds are stored halved, so 59 seconds is stored as 29 and reads back as 58.
    uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

void AppendMarker(Bytes* out) {
    for (uint8_t b : {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}) {
        out->push_back(b);
    }
}

void AppendOldMarker(Bytes* out) {
    for (uint8_t b : {0x52, 0x45, 0x7E, 0x5E}) {
        out->push_back(b);
    }
}

// The fixed part is 13 bytes: CRC, a type byte, flags, size, and then 2 + 4 zero bytes. Only those
// 13 bytes enter the CRC, so padding up to headSize never changes it. When headSize is below 13,
// no padding is added and the declared size is smaller than what was written.
void AppendMainHeader(Bytes* out, uint16_t flags, uint16_t headSize) {
    size_t start = out->size();
    Put16(out, 0);
    out->push_back(0x73);
    Put16(out, flags);
    Put16(out, headSize);
    Put16(out, 0);
    Put32(out, 0);
    while (out->size() - start < headSize) {
        out->push_back(0xEE);  // surplus bytes (a comment, say)
    }
    FixHeaderCrc(out, start, start + 13);
}

void AppendMember(Bytes* out, const MemberRecipe& m) {
    // The CRC always covers the unpacked data, even when the packed bytes are what gets stored.
    const Bytes& payload = m.usePacked ? m.packed : m.data;
    uint32_t packSize = m.overridePackSize ? m.packSize : static_cast<uint32_t>(payload.size());
    uint32_t unpSize = m.overrideUnpSize ? m.unpSize : static_cast<uint32_t>(m.data.size());
    uint32_t crc = m.overrideCrc ? m.fileCrc : ReferenceCrc32(m.data);
    uint16_t nameSize = m.overrideNameSize ? m.nameSize : static_cast<uint16_t>(m.name.size());
    size_t start = out->size();
    Put16(out, 0);
    out->push_back(0x74);
    Put16(out, m.flags);
    // The fixed header is 32 bytes, so the declared size is 32 plus the real name length plus the
    // extra bytes. An overridden nameSize changes only the field, not the name bytes that are
    // written.
    Put16(out, static_cast<uint32_t>(32 + m.name.size() + m.extraHeaderBytes));
    Put32(out, packSize);
    Put32(out, unpSize);
    out->push_back(m.hostOs);
    Put32(out, crc);
    Put32(out, m.ftime);
    out->push_back(m.unpVer);
    out->push_back(m.method);
    Put16(out, nameSize);
    Put32(out, m.attr);
    out->insert(out->end(), m.name.begin(), m.name.end());
    // The CRC covers the fixed part and the name only; the 0xCC extra bytes appended after it fall
    // outside it.
    FixHeaderCrc(out, start, out->size());
    for (uint16_t i = 0; i < m.extraHeaderBytes; ++i) {
        out->push_back(0xCC);
    }
    out->insert(out->end(), payload.begin(), payload.end());
}

void AppendBlock(Bytes* out, uint8_t type, uint16_t flags, uint16_t headSize, uint32_t addSize,
                 uint8_t filler) {
    size_t start = out->size();
    Put16(out, 0);
    out->push_back(type);
    Put16(out, flags);
    Put16(out, headSize);
    // With flag 0x8000 the header carries a four-byte addSize, and addSize data bytes cycling
    // through 0xA0 to 0xAF follow the header.
    if (flags & 0x8000) {
        Put32(out, addSize);
    }
    while (out->size() - start < headSize) {
        out->push_back(filler);
    }
    // The CRC spans headSize bytes. With flag 0x8000 and a headSize of 7, eleven bytes are written
    // but the CRC covers only the first seven of them.
    FixHeaderCrc(out, start, start + headSize);
    if (flags & 0x8000) {
        for (uint32_t i = 0; i < addSize; ++i) {
            out->push_back(static_cast<uint8_t>(0xA0 + (i & 0x0F)));
        }
    }
}

void AppendSubBlock(Bytes* out, uint32_t addSize) {
    // With headSize 14, the 11 bytes written are followed by 3 filler bytes.
    AppendBlock(out, 0x77, 0x8000, 14, addSize);
}

void AppendEndBlock(Bytes* out) {
    AppendBlock(out, 0x7B, 0x4000, 7);
}

void AppendEndBlockWithChecksum(Bytes* out, size_t archiveStart) {
    // The archive CRC is taken before this block is appended, so it covers everything from
    // archiveStart up to, but not including, the end block.
    uint32_t crc = ReferenceCrc32(out->data() + archiveStart, out->size() - archiveStart);
    size_t start = out->size();
    Put16(out, 0);
    out->push_back(0x7B);
    Put16(out, 0x4000);
    // The declared size 15 is the 7 fixed bytes plus the four-byte tag plus the four-byte CRC.
    Put16(out, 15);
    for (uint8_t b : {'A', 'X', 'C', 'K'}) {
        out->push_back(b);
    }
    Put32(out, crc);
    FixHeaderCrc(out, start, out->size());
}

// Lays out the signature, the main header, each member in order and a plain end block, with no
// prefix in front.
Bytes BuildArchive(const std::vector<MemberRecipe>& members, uint16_t mainFlags) {
    Bytes out;
    AppendMarker(&out);
    AppendMainHeader(&out, mainFlags);
    for (const MemberRecipe& m : members) {
        AppendMember(&out, m);
    }
    AppendEndBlock(&out);
    return out;
}

Bytes ExecutablePrefix(size_t size, bool rsfx) {
    Bytes out(size, 0);
    for (size_t i = 0; i < size; ++i) {
        // A pattern without 'R' (0x52), so that no marker can start in it.
        uint8_t v = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
        out[i] = v == 0x52 ? 0x53 : v;
    }
    if (size >= 2) {
        out[0] = 'M';
        out[1] = 'Z';
    }
    // A four-byte tag is placed at offsets 28 to 31 only when the prefix is long enough to hold
    // it.
    if (rsfx && size >= 32) {
        out[28] = 'R';
        out[29] = 'S';
        out[30] = 'F';
        out[31] = 'X';
    }
    return out;
}

// Sets only the name and the content; every other recipe field keeps its default value.
MemberRecipe StoredMember(const std::string& name, const std::string& content) {
    MemberRecipe m;
    m.name = name;
    m.data = BytesOf(content);
    return m;
}

}  // namespace archtest
