// The archive around the packed data: header fields and HEAD_CRC values
// checked byte by byte against an independent CRC, acceptance by unar, the
// self-extracting stub checks, and the tree scan's exclusion and ordering.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/context.h"
#include "archive/extract.h"
#include "pack/archive_pack.h"
#include "pack/sfx_stub.h"
#include "pack/tree_scan.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <utime.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Reads two bytes at `at` as a little-endian value; the bytes 0x0D 0x00 give 13.
uint32_t Le16(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}
// Joins two 16-bit halves, low half first, so the bytes 01 00 02 00 give 0x00020001.
uint32_t Le32(const Bytes& b, size_t at) {
    return Le16(b, at) | (Le16(b, at + 2) << 16);
}

// An executable prefix with a PE header: "MZ", the header offset 0x80 at
// 0x3C, and "PE\0\0" there.
Bytes PeStub(size_t size) {
    // The signature copy at 0x80 needs `size` of at least 0x84.
    Bytes b = archtest::ExecutablePrefix(size);
    b[0x3C] = 0x80;
    b[0x3D] = b[0x3E] = b[0x3F] = 0;
    const uint8_t pe[4] = {'P', 'E', 0, 0};
    std::copy(pe, pe + 4, b.begin() + 0x80);
    return b;
}

// Each test writes its inputs under `src` in the temporary folder from TempFolderTest, packs that
// folder into `out.rar` there, and then reads or tests the result.
class PackArchive : public archtest::TempFolderTest {
protected:
    // Test paths are written with backslashes and always pass through NativePath before a file
    // call.
    std::string Native(const std::string& relative) {
        return archtest::NativePath(archtest::JoinPath(dir_, relative));
    }
    // The error code from create_directories is ignored; a failed write then fails the ASSERT,
    // which returns only from this helper.
    void Write(const std::string& relative, const std::string& text) {
        std::string path = Native(relative);
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        ASSERT_TRUE(archtest::WriteWholeFile(path, Bytes(text.begin(), text.end())));
    }
    // The scan uses no exclusions. Any stub is written before the archive, so the archive starts
    // at the stub's size. An empty vector comes back if `out.rar` cannot be created.
    Bytes Pack(int level, bool solid, const Bytes& stub = {}) {
        pack::TreeListing listing;
        std::string error;
        pack::ScanReport report;
        EXPECT_TRUE(pack::ScanTree(Native("src"), {}, &listing, &report))
            << (report.problems.empty() ? "" : report.problems[0]);
        // Binary mode keeps the archive bytes unaltered on Windows.
        FILE* out = std::fopen(Native("out.rar").c_str(), "wb");
        EXPECT_NE(out, nullptr);
        if (out == nullptr) return {};
        if (!stub.empty()) std::fwrite(stub.data(), 1, stub.size(), out);
        EXPECT_TRUE(pack::WriteArchive(out, listing, {level, solid}, nullptr, nullptr, &error)) << error;
        std::fclose(out);
        Bytes bytes;
        archtest::ReadWholeFile(Native("out.rar"), &bytes);
        return bytes;
    }
};

// Expected HEAD_CRC: low 16 bits of the standard CRC-32 from HEAD_TYPE on.
uint32_t ExpectedHeadCrc(const Bytes& b, size_t start, size_t size) {
    // The first two bytes are the HEAD_CRC field itself and are left out: for the main header at 7
    // with size 13, the CRC covers bytes 9 to 19.
    return archtest::ReferenceCrc32(b.data() + start + 2, size - 2) & 0xFFFF;
}

TEST_F(PackArchive, HeaderFieldsAndChecksums) {
    Write("src\\b.txt", "second file, second file, second file");
    Write("src\\a\\x.txt", "first file in a folder");
#ifndef _WIN32
    ::chmod(Native("src\\b.txt").c_str(), 0444);
    struct utimbuf times = {1600000000, 1600000000};
    ::utime(Native("src\\b.txt").c_str(), &times);
#endif
    Bytes b = Pack(3, true);
    ASSERT_GT(b.size(), 20u);
    // The 7-byte marker is followed by the 13-byte main header at 7, so the first file header
    // starts at 20.
    const uint8_t marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    EXPECT_EQ(std::memcmp(b.data(), marker, 7), 0);
    // Main header: type, solid flag, size 13, and its checksum.
    EXPECT_EQ(b[9], 0x73);
    EXPECT_EQ(Le16(b, 10), 0x0008u);
    EXPECT_EQ(Le16(b, 12), 13u);
    EXPECT_EQ(Le16(b, 7), ExpectedHeadCrc(b, 7, 13));

    // The folder entry, then the files in byte order of their names.
    struct Expect {
        const char* name;
        uint32_t flags;
        uint32_t attr;
        uint8_t method;
        const char* data;
    };
    // Only b.txt carries 0x10 in its flags. It follows another packed file in a solid archive,
    // while a\x.txt is the first one. The folder has attribute 0x10 and method 0x30 (stored).
    const Expect expected[] = {
        {"a", 0x80E0, 0x10, 0x30, ""},
        {"a\\x.txt", 0x8080, 0x20, 0x35, "first file in a folder"},
#ifndef _WIN32
        {"b.txt", 0x8090, 0x21, 0x35, "second file, second file, second file"},
#else
        {"b.txt", 0x8090, 0x20, 0x35, "second file, second file, second file"},
#endif
    };
    size_t at = 20;
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_LT(at + 32, b.size());
        // HEAD_SIZE sits at +5 and NAME_SIZE at +26. The name follows the 32 fixed bytes, so a
        // header size of 32 plus the name length means no optional fields.
        uint32_t headSize = Le16(b, at + 5), nameSize = Le16(b, at + 26);
        EXPECT_EQ(b[at + 2], 0x74);
        EXPECT_EQ(Le16(b, at + 3), e.flags);
        EXPECT_EQ(headSize, 32 + std::strlen(e.name));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + at + 32), nameSize), e.name);
        EXPECT_EQ(Le32(b, at + 11), std::strlen(e.data));  // UNP_SIZE
        EXPECT_EQ(b[at + 15], 2);                          // HOST_OS
        EXPECT_EQ(Le32(b, at + 16), archtest::ReferenceCrc32(archtest::BytesOf(e.data)));
        EXPECT_EQ(b[at + 24], 20);  // UNP_VER
        EXPECT_EQ(b[at + 25], e.method);
        EXPECT_EQ(Le32(b, at + 28), e.attr);
        EXPECT_EQ(Le16(b, at), ExpectedHeadCrc(b, at, headSize));
        if (std::strcmp(e.name, "a") == 0) {
            EXPECT_EQ(Le32(b, at + 7), 0u);  // PACK_SIZE of a folder
        }
#ifndef _WIN32
        if (std::strcmp(e.name, "b.txt") == 0) {
            // The expected DOS time is built from local time. It therefore follows the test
            // machine's time zone, as the packer's conversion must.
            std::time_t t = 1600000000;
            std::tm* local = std::localtime(&t);
            uint32_t expectedTime =
                archtest::DosDateTime(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                                      local->tm_hour, local->tm_min, local->tm_sec);
            EXPECT_EQ(Le32(b, at + 20), expectedTime);
        }
#endif
        // The next header follows this header plus its PACK_SIZE at +7. The folder adds 0.
        at += headSize + Le32(b, at + 7);
    }
    // The end block closes the archive and carries the tag "AXCK" and the
    // CRC-32 of every byte before it.
    ASSERT_EQ(at + 15, b.size());
    EXPECT_EQ(b[at + 2], 0x7B);
    EXPECT_EQ(Le16(b, at + 3), 0x4000u);
    EXPECT_EQ(Le16(b, at + 5), 15u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + at + 7), 4), "AXCK");
    // The CRC covers bytes 0 to at - 1, which includes the marker and every earlier header and
    // data block.
    EXPECT_EQ(Le32(b, at + 11), archtest::ReferenceCrc32(b.data(), at));
    EXPECT_EQ(Le16(b, at), ExpectedHeadCrc(b, at, 15));
    // The archive must also pass the project's own test extraction.
    EXPECT_EQ(TestArchive(Native("out.rar").c_str(), nullptr, nullptr), kExtractOk);
}

TEST_F(PackArchive, NonSolidArchiveStoresWhatDoesNotShrink) {
    Write("src\\tiny", "ab");
    Write("src\\text", std::string(2000, 'z'));
    Bytes b = Pack(5, false);
    EXPECT_EQ(Le16(b, 10), 0u);  // no solid flag
    // text (compressed) comes before tiny (stored: two bytes cannot shrink).
    size_t at = 20;
    EXPECT_EQ(Le16(b, at + 3), 0x8080u);
    EXPECT_EQ(b[at + 25], 0x35);
    // 2000 repeats of one byte pack into fewer than 100 bytes.
    EXPECT_LT(Le32(b, at + 7), 100u);
    at += Le16(b, at + 5) + Le32(b, at + 7);
    EXPECT_EQ(Le16(b, at + 3), 0x8080u);
    // Method 0x30 with PACK_SIZE 2 means the two bytes are stored unchanged.
    EXPECT_EQ(b[at + 25], 0x30);
    EXPECT_EQ(Le32(b, at + 7), 2u);
    EXPECT_EQ(TestArchive(Native("out.rar").c_str(), nullptr, nullptr), kExtractOk);
}

#ifndef _WIN32
TEST_F(PackArchive, UnarAcceptsTheArchive) {
    // The test is skipped instead of failed on machines without unar on the PATH.
    if (std::system("command -v unar >/dev/null 2>&1") != 0) GTEST_SKIP() << "unar is not installed";
    Write("src\\doc\\readme.txt", "read me, read me, read me twice");
    Write("src\\data.bin", std::string(5000, '\x01') + "end");
    Pack(4, true);
    // -D keeps unar from adding a containing folder, so the files land directly under `unar`. -f
    // overwrites and -q silences it.
    std::string cmd = "unar -q -f -D -o '" + Native("unar") + "' '" + Native("out.rar") + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Bytes got;
    ASSERT_TRUE(archtest::ReadWholeFile(Native("unar\\doc\\readme.txt"), &got));
    EXPECT_EQ(got, archtest::BytesOf("read me, read me, read me twice"));
    ASSERT_TRUE(archtest::ReadWholeFile(Native("unar\\data.bin"), &got));
    // 5000 bytes of 0x01 plus "end" gives 5003.
    EXPECT_EQ(got.size(), 5003u);
}
#endif

// TestArchive has to find the archive after a 40000-byte executable prefix.
TEST_F(PackArchive, AppendedToAStubTheArchiveIsFound) {
    Write("src\\f.txt", "appended archive content");
    Bytes stub = PeStub(40000);
    std::string error;
    ASSERT_TRUE(pack::CheckStub(stub, &error)) << error;
    Pack(3, true, stub);
    EXPECT_EQ(TestArchive(Native("out.rar").c_str(), nullptr, nullptr), kExtractOk);
}

TEST(PackSfxStub, RefusesStubsTheSetupWouldMisread) {
    const Bytes marker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    // Copies `bytes` into a copy of `stub` at offset `at`, leaving the original stub unchanged for
    // the other cases.
    auto with = [](Bytes stub, size_t at, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), stub.begin() + static_cast<long>(at));
        return stub;
    };
    Bytes plain = PeStub(5000);
    // Byte 1009 is marker (7) plus 2: the HEAD_TYPE position of a header starting right after a
    // marker at 1000. 0x73 there reads as a main header, and the stub is refused.
    Bytes markerAndMain = with(with(plain, 1000, marker), 1009, {0x73});
    Bytes markerOnly = with(with(plain, 1000, marker), 1009, {0x74});
    Bytes oldMarker = with(plain, 3000, archtest::BytesOf("RE~^"));
    // The old "RE~^" marker is refused only together with "RSFX" at offset 28. Either one alone
    // passes.
    Bytes oldMarkerRsfx = with(with(plain, 3000, archtest::BytesOf("RE~^")), 28, archtest::BytesOf("RSFX"));
    Bytes rsfxOnly = with(plain, 28, archtest::BytesOf("RSFX"));
    struct Case {
        const char* what;
        Bytes stub;
        bool accepted;
    };
    const Case cases[] = {
        {"plain stub", plain, true},
        {"marker followed by a main header type", markerAndMain, false},
        {"marker without a main header type", markerOnly, true},
        {"old marker without RSFX", oldMarker, true},
        {"old marker with RSFX at 28", oldMarkerRsfx, false},
        {"RSFX alone", rsfxOnly, true},
        {"largest stub", PeStub(249996), true},
        {"one byte too large", PeStub(249997), false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(pack::CheckStub(c.stub, &error), c.accepted) << c.what;
        // An error message is set exactly when a stub is refused.
        EXPECT_EQ(error.empty(), c.accepted) << c.what;
    }
}

TEST(PackTreeScan, GlobPatterns) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"*.tmp", "a.tmp", true},   {"*.tmp", "dir/a.tmp", true}, {"*.tmp", "a.tmpx", false},
        {"doc/*", "doc/x/y", true}, {"?.txt", "a.txt", true},     {"?.txt", "ab.txt", false},
        {"[ab]*.c", "b1.c", true},  {"[!ab]*.c", "b1.c", false},  {"[a-c]x", "cx", true},
        {"[a-c]x", "dx", false},    {"exact", "exact", true},     {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pack::GlobMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
    // "*.bak" matches a deep path, and "*.tmp" above matches "dir/a.tmp", so '*' crosses '/'.
    EXPECT_TRUE(pack::IsExcluded({"*.bak"}, "a/b/c.bak"));
    EXPECT_TRUE(pack::IsExcluded({"c.bak"}, "a/b/c.bak"));  // the name alone
    // A pattern with a folder part is not tried against a tail of the path, so "b/c.bak" does not
    // exclude "a/b/c.bak".
    EXPECT_FALSE(pack::IsExcluded({"b/c.bak"}, "a/b/c.bak"));
}

TEST(PackTreeScan, ExplicitOrderThenSortedRest) {
    std::vector<pack::TreeEntry> files;
    for (const char* n : {"a", "b\\c", "d", "e"}) {
        std::string relative = n;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        // `relative` uses '/', which is the form the order list is matched against.
        files.push_back({n, n, 0, 0, false, relative, n});
    }
    std::string error;
    // The listed names come first in list order. The trailing '\r' is dropped, the blank line is
    // skipped and the second "e" changes nothing. The unlisted "a" and "d" follow in sorted order.
    ASSERT_TRUE(pack::ApplyOrder({"e", "b/c\r", "", "e"}, &files, &error)) << error;
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"e", "b\\c", "a", "d"}));
    // A name that matches no file fails the call, and the error text names it.
    EXPECT_FALSE(pack::ApplyOrder({"missing"}, &files, &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(PackTreeScan, DosTimeOfEarlyDatesIsClamped) {
    // Unix time 0 falls before the DOS epoch. The date half is clamped to year offset 0, month 1,
    // day 1: (0 << 9) | (1 << 5) | 1 = 33.
    EXPECT_EQ(pack::DosTimeFromUnix(0) >> 16, (0u << 9) | (1u << 5) | 1u);
}

// A stub's certificate table (data directory 4) tells whether it is signed;
// a signature on the stub would be broken by the archive appended to it.
TEST(PackStub, SignedStubIsRecognised) {
    for (bool plus : {false, true}) {
        std::vector<uint8_t> stub(1024, 0);
        stub[0] = 'M';
        stub[1] = 'Z';
        stub[0x3C] = 0x80;  // the PE header's offset
        std::memcpy(stub.data() + 0x80, "PE\0\0", 4);
        // The optional header starts after the 4-byte PE signature and the 20-byte file header.
        // 0x10B marks PE32 and 0x20B PE32+.
        size_t optional = 0x80 + 4 + 20;
        stub[optional] = 0x0B;
        stub[optional + 1] = plus ? 0x02 : 0x01;  // PE32+ or PE32
        // The data directories start 96 bytes (PE32) or 112 bytes (PE32+) into the optional
        // header, at 8 bytes each, so entry 4 is 32 bytes further on.
        size_t security = optional + (plus ? 112 : 96) + 4 * 8;
        EXPECT_FALSE(pack::StubCarriesSignature(stub)) << plus;
        // The size follows the 4-byte address, and a non-zero size counts as signed.
        stub[security + 4] = 0x10;  // the table's size
        EXPECT_TRUE(pack::StubCarriesSignature(stub)) << plus;
    }
    // 100 zero bytes lack the "MZ" start, so there is no PE header to read.
    EXPECT_FALSE(pack::StubCarriesSignature(std::vector<uint8_t>(100, 0))) << "not a PE image";
}

}  // namespace
