// Damages one member of the archive appended to a copy of the setup: walks
// the archive's block headers to the member's packed data and inverts one
// byte in its middle, so that exactly that member fails its data checksum.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "commands.h"
#include "report.h"

namespace {

const unsigned char kMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const unsigned kTypeMain = 0x73;
const unsigned kTypeFile = 0x74;
const unsigned kFlagLongBlock = 0x8000;
const size_t kBaseHeaderSize = 7;
const size_t kFileHeaderFixedSize = 32;

unsigned Get16(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

unsigned long Get32(const std::vector<unsigned char>& b, size_t at)
{
    return Get16(b, at) | (static_cast<unsigned long>(Get16(b, at + 2)) << 16);
}

bool ReadWholeFile(const char* path, std::vector<unsigned char>* bytes)
{
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return false;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    fclose(f);
    return true;
}

// The marker that is followed by a main header; an earlier copy of the marker
// bytes inside the program image is passed over.
bool FindArchive(const std::vector<unsigned char>& b, size_t* mainHeader)
{
    for (size_t i = 0; i + kBaseHeaderSize * 2 < b.size(); i++) {
        if (memcmp(&b[i], kMarker, sizeof kMarker) != 0) continue;
        size_t h = i + sizeof kMarker;
        if (b[h + 2] == kTypeMain && Get16(b, h + 5) >= kBaseHeaderSize) {
            *mainHeader = h;
            return true;
        }
    }
    return false;
}

// Walks every block, prints the file members in archive order ("member="
// lines) and finds the named member's packed data; false when it is absent.
bool FindMember(const std::vector<unsigned char>& b, size_t mainHeader, const char* name, size_t* data,
                unsigned long* packSize)
{
    bool found = false;
    size_t at = mainHeader + Get16(b, mainHeader + 5);
    while (at + kBaseHeaderSize <= b.size()) {
        unsigned type = b[at + 2];
        unsigned flags = Get16(b, at + 3);
        size_t headSize = Get16(b, at + 5);
        if (headSize < kBaseHeaderSize) break;
        unsigned long addSize = 0;
        if (type == kTypeFile && at + kFileHeaderFixedSize <= b.size()) {
            addSize = Get32(b, at + 7);
            size_t nameSize = Get16(b, at + 26);
            if (at + kFileHeaderFixedSize + nameSize > b.size()) break;
            std::string member(reinterpret_cast<const char*>(&b[at + kFileHeaderFixedSize]), nameSize);
            Report("member", member.c_str());
            if (!found && member == name) {
                *data = at + headSize;
                *packSize = addSize;
                found = true;
            }
        } else if (flags & kFlagLongBlock) {
            addSize = Get32(b, at + 7);
        }
        at += headSize + addSize;
    }
    return found;
}

}  // namespace

int CommandCorruptMember(int argc, char** argv)
{
    if (argc != 2) return 2;
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(argv[0], &bytes)) return Fail("cannot read %s", argv[0]);
    size_t mainHeader = 0;
    if (!FindArchive(bytes, &mainHeader)) return Fail("no archive in %s", argv[0]);
    size_t data = 0;
    unsigned long packSize = 0;
    if (!FindMember(bytes, mainHeader, argv[1], &data, &packSize)) return Fail("no member %s", argv[1]);
    if (packSize == 0 || data + packSize > bytes.size()) return Fail("member %s has no packed data", argv[1]);
    size_t target = data + packSize / 2;
    FILE* f = fopen(argv[0], "r+b");
    if (f == nullptr) return Fail("cannot write %s", argv[0]);
    unsigned char flipped = static_cast<unsigned char>(~bytes[target]);
    bool ok = fseek(f, static_cast<long>(target), SEEK_SET) == 0 && fwrite(&flipped, 1, 1, f) == 1;
    ok = fclose(f) == 0 && ok;
    if (!ok) return Fail("cannot write %s", argv[0]);
    ReportNumber("archive_offset", static_cast<long long>(mainHeader - sizeof kMarker));
    ReportNumber("data_offset", static_cast<long long>(data));
    ReportNumber("pack_size", static_cast<long long>(packSize));
    ReportNumber("flipped_at", static_cast<long long>(target));
    return 0;
}
