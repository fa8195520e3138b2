// The packer's checks before writing: code-page conversion (checked against
// the C library's iconv where there is one), Windows file-name rules, case
// collisions, the install-path budget, MS-DOS date clamping, the 2 GiB file
// limit, the PE stub test, and the temporary output that replaces the output
// only when committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/extract.h"
#include "pack/archive_pack.h"
#include "pack/codepage.h"
#include "pack/file_limit.h"
#include "pack/member_names.h"
#include "pack/output_file.h"
#include "pack/sfx_stub.h"
#include "pack/tree_scan.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <iconv.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

#ifndef _WIN32
// The code point iconv gives for one byte of the code page, or 0 when iconv
// has no character for it.
uint32_t IconvCodePoint(const char* charset, uint8_t byte) {
    // The converter targets UTF-32LE, so one character comes out as exactly four little-endian
    // bytes. Returning 0xFFFFFFFF when iconv cannot open the charset keeps "iconv lacks the page"
    // apart from "the page has no character here" (0), and the caller tests for that value before
    // comparing.
    iconv_t cd = iconv_open("UTF-32LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0xFFFFFFFF;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    // The output buffer has eight bytes, so a single decoded character leaves outLeft at 4. Any
    // other count, or a conversion error, is reported as no character.
    size_t inLeft = 1, outLeft = sizeof out;
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || outLeft != 4) return 0;
    // Little-endian assembly; for the euro sign the bytes AC 20 00 00 give 0x20AC. out[3] is
    // widened to uint32_t first because an unsigned char promotes to int, and shifting a value of
    // 0x80 or more left by 24 would overflow it.
    return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
}

// Each listed page must exist in the packer's tables and match iconv byte for byte over
// 0x80..0xFF; bytes below 0x80 are not compared.
TEST(PackCodePage, TablesAgreeWithIconvOnEveryByte) {
    const struct {
        int number;
        const char* charset;
    } pages[] = {{1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"}, {437, "CP437"}, {850, "CP850"}};
    for (const auto& p : pages) {
        const pack::CodePage* cp = pack::FindCodePage(p.number);
        ASSERT_NE(cp, nullptr) << p.number;
        // Probing with 'A' first stops this test with one clear message when the C library lacks
        // the charset, instead of 128 mismatches.
        ASSERT_NE(IconvCodePoint(p.charset, 'A'), 0xFFFFFFFFu) << "iconv lacks " << p.charset;
        for (int b = 0x80; b <= 0xFF; b++) {
            uint32_t ours = pack::CodePointOf(*cp, static_cast<uint8_t>(b));
            uint32_t theirs = IconvCodePoint(p.charset, static_cast<uint8_t>(b));
            EXPECT_EQ(ours, theirs) << p.charset << " byte 0x" << std::hex << b;
        }
    }
}
#endif

TEST(PackCodePage, ConvertsOrNamesTheCharacterItCannotHold) {
    struct Case {
        int page;
        const char* utf8;
        pack::ConvertResult result;
        const char* bytes;      // when kOk
        uint32_t badCodePoint;  // when kUnmappable
    };
    // kOk cases give the exact code-page bytes: "Gr\xC3\xBC\xC3\x9F" (ü, ß in UTF-8) becomes FC DF
    // in 1252, and U+20AC becomes 0x80. kUnmappable cases report the first code point without a
    // byte. "u" plus U+0308 fails on 0x308, so the conversion does not compose characters into ü.
    // kBadUtf8 covers a stray byte, a cut sequence, the overlong C0 AF and the surrogate U+D800.
    const Case cases[] = {
        {1252, "plain.txt", pack::ConvertResult::kOk, "plain.txt", 0},
        {1252,
         "Gr\xC3\xBC\xC3\x9F"
         "e.txt",
         pack::ConvertResult::kOk,
         "Gr\xFC\xDF"
         "e.txt",
         0},
        {1252, "\xE2\x82\xAC", pack::ConvertResult::kOk, "\x80", 0},       // euro sign
        {1252, "\xCE\xA9", pack::ConvertResult::kUnmappable, "", 0x3A9},   // Greek Omega
        {1252, "u\xCC\x88", pack::ConvertResult::kUnmappable, "", 0x308},  // combining diaeresis
        {1250,
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         pack::ConvertResult::kOk,
         "\xA3\xF3"
         "d\x9F",
         0},
        {1251, "\xD0\x9F\xD1\x80\xD0\xB8", pack::ConvertResult::kOk, "\xCF\xF0\xE8", 0},
        {1251, "\xC3\xBC", pack::ConvertResult::kUnmappable, "", 0xFC},
        {437, "\xC3\xBC\xC3\x9F", pack::ConvertResult::kOk, "\x81\xE1", 0},
        {850, "\xC3\x98", pack::ConvertResult::kOk, "\x9D", 0},
        {1252, "\xFF", pack::ConvertResult::kBadUtf8, "", 0},          // not a lead byte
        {1252, "\xC3", pack::ConvertResult::kBadUtf8, "", 0},          // cut short
        {1252, "\xC0\xAF", pack::ConvertResult::kBadUtf8, "", 0},      // overlong '/'
        {1252, "\xED\xA0\x80", pack::ConvertResult::kBadUtf8, "", 0},  // surrogate
    };
    for (const Case& c : cases) {
        std::string out;
        uint32_t bad = 0;
        // out is compared only for kOk and bad only for kUnmappable, so neither is expected to
        // hold anything on the other results.
        pack::ConvertResult r = pack::ConvertFromUtf8(*pack::FindCodePage(c.page), c.utf8, &out, &bad);
        EXPECT_EQ(r, c.result) << c.page << " " << c.utf8;
        if (c.result == pack::ConvertResult::kOk) {
            EXPECT_EQ(out, c.bytes) << c.page << " " << c.utf8;
        }
        if (c.result == pack::ConvertResult::kUnmappable) {
            EXPECT_EQ(bad, c.badCodePoint) << c.utf8;
        }
    }
    // A page number with no table gives null rather than a fallback page.
    EXPECT_EQ(pack::FindCodePage(65001), nullptr);
}

// Two names collide when their CaseFoldKey values are equal. The folding is byte for byte, so ß
// (0xDF) never matches the two letters "SS".
TEST(PackCodePage, CaseFoldingMatchesNamesWindowsTakesForOne) {
    struct Case {
        int page;
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {1252, "README.TXT", "readme.txt", true},
        {1252, "\xC4RGER", "\xE4rger", true},  // Ä / ä
        {1252, "\x8A", "\x9A", true},          // Š / š
        {1252, "\x9F", "\xFF", true},          // Ÿ / ÿ
        {1252, "a", "b", false},
        {1252, "\xDF", "SS", false},                   // ß has no one-letter capital
        {1251, "\xCF\xD0\xC8", "\xEF\xF0\xE8", true},  // ПРИ / при
        {1251, "\xA8", "\xB8", true},                  // Ё / ё
        {1250, "\xA3\xD3", "\xB3\xF3", true},          // ŁÓ / łó
        {437, "\x8E", "\x84", true},                   // Ä / ä
    };
    for (const Case& c : cases) {
        const pack::CodePage& cp = *pack::FindCodePage(c.page);
        EXPECT_EQ(pack::CaseFoldKey(cp, c.a) == pack::CaseFoldKey(cp, c.b), c.same) << c.page << " " << c.a;
    }
}

// ComponentProblem returns an empty string for an accepted name, else a reason; the cases give a
// fragment that the reason must contain. Device names are caught with an extension ("con.txt"),
// with a blank before the dot ("NUL .txt") and with the superscript digits ¹ and ³. COM0, CONSOLE
// and COM followed by ´ are accepted.
TEST(PackMemberNames, ComponentRules) {
    struct Case {
        const char* name;
        const char* reason;
    };  // "" accepts
    const Case cases[] = {
        {"file.txt", ""},
        {"CON", "device"},
        {"con.txt", "device"},
        {"Aux.tar.gz", "device"},
        {"NUL .txt", "device"},
        {"COM9", "device"},
        {"COM0", ""},
        {"LPT1.x", "device"},
        {"CONOUT$", "device"},
        {"CONSOLE", ""},
        {"a<b", "'<'"},
        {"a>b", "'>'"},
        {"a:b", "':'"},
        {"a\"b", "'\"'"},
        {"a|b", "'|'"},
        {"a?b", "'?'"},
        {"a*b", "'*'"},
        {"a\tb", "0x09"},
        {"a\x1F", "0x1F"},
        {"a\\b", "backslash"},
        {"dot.", "ends with a dot"},
        {"blank ", "ends with a blank"},
        {".hidden", ""},
        {"..", "folder itself"},
        {"COM\xC2\xB9", "device"},
        {"lpt\xC2\xB3.txt", "device"},
        {"COM\xC2\xB4", ""},
    };
    for (const Case& c : cases) {
        std::string reason = pack::ComponentProblem(c.name);
        // An empty expected reason means the name must be accepted.
        if (*c.reason == '\0') {
            EXPECT_EQ(reason, "") << c.name;
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        }
    }
}

// relative, name and path start as the same string. shown carries a "DIR/" prefix so the tests can
// tell which field the problem messages quote.
pack::TreeEntry Entry(const std::string& relative) {
    pack::TreeEntry e;
    e.relative = relative;
    e.name = relative;
    e.path = relative;
    e.shown = "DIR/" + relative;
    e.size = 0;
    e.ftime = 0;
    e.readOnly = false;
    return e;
}

// Wraps ConvertAndCheckNames on a listing built from plain strings. Each case also checks that the
// boolean result agrees with whether any problem was reported.
std::vector<std::string> Check(std::vector<std::string> folders, std::vector<std::string> files,
                               size_t allowance, int page = 1252) {
    pack::TreeListing listing;
    for (const auto& f : folders) listing.folders.push_back(Entry(f));
    for (const auto& f : files) listing.files.push_back(Entry(f));
    std::vector<std::string> problems;
    bool ok = pack::ConvertAndCheckNames(&listing, {pack::FindCodePage(page), allowance}, &problems);
    EXPECT_EQ(ok, problems.empty());
    return problems;
}

TEST(PackMemberNames, InstallPathBudgetIsExactAndNamesTheFigures) {
    std::string folder(99, 'd');
    // 100 + 159 = 259 fits; one byte more does not.
    EXPECT_TRUE(Check({folder}, {folder + "/" + std::string(59, 'f')}, 100).empty());
    // The budget is the allowance plus the converted relative path, at most 259. 99 'd' + '/' + 60
    // 'f' is 160 bytes, and 100 + 160 = 260, so this fails and the message quotes both figures.
    // With 59 'f', 100 + 159 = 259 fits.
    auto problems = Check({folder}, {folder + "/" + std::string(60, 'f')}, 100);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(
        problems[0].find("DIR/" + folder + "/" + std::string(60, 'f') + ": install path too long: 160 bytes"),
        std::string::npos)
        << problems[0];
    EXPECT_NE(problems[0].find("100 bytes allowed for the install folder = 260 > 259"), std::string::npos);
    // The allowance moves the limit.
    EXPECT_TRUE(Check({folder}, {folder + "/" + std::string(60, 'f')}, 99).empty());
    // Counted in code-page bytes: "ü" is two bytes of UTF-8 and one of 1252.
    EXPECT_TRUE(Check({folder}, {folder + "/" + std::string(58, 'f') + "\xC3\xBC"}, 100).empty());
    // A folder past the budget is named once, not every file below it.
    std::string longFolder(170, 'l');
    // The 170-byte folder alone plus the 100-byte allowance exceeds 259. Only the folder is
    // reported, not its two files.
    problems = Check({longFolder}, {longFolder + "/a", longFolder + "/b"}, 100);
    ASSERT_EQ(problems.size(), 1u);
    // rfind with position 0 checks that the message starts with the folder's shown path.
    EXPECT_EQ(problems[0].rfind("DIR/" + longFolder + ": install path too long", 0), 0u) << problems[0];
}

TEST(PackMemberNames, CaseCollisionsWithinOneFolderOnly) {
    // Same-folder names differing only in case give one problem. In different folders they give
    // none.
    EXPECT_EQ(Check({}, {"README.TXT", "readme.txt"}, 100).size(), 1u);
    EXPECT_TRUE(Check({"a", "b"}, {"a/readme.txt", "b/README.TXT"}, 100).empty());
    // A file and a folder collide too; the files below the folder are not
    // reported again.
    auto problems = Check({"Docs", "docs"}, {"Docs/x", "docs/x", "docs/y"}, 100);
    ASSERT_EQ(problems.size(), 1u);
    // The message names the later entry and the earlier one it clashes with.
    EXPECT_NE(problems[0].find("DIR/docs: name differs only by case from DIR/Docs"), std::string::npos)
        << problems[0];
    // Compared after conversion: two UTF-8 spellings of one 1252 name.
    EXPECT_EQ(Check({}, {"\xC3\x84rger", "\xC3\xA4rger"}, 100).size(), 1u);
    // Under 1251, UTF-8 П and п convert to CF and EF, which fold to one key.
    EXPECT_EQ(Check({}, {"\xD0\x9F", "\xD0\xBF"}, 100, 1251).size(), 1u);  // П / п
}

TEST(PackMemberNames, NamesAreStoredConvertedWithBackslashes) {
    pack::TreeListing listing;
    listing.folders.push_back(
        Entry("Stra\xC3\x9F"
              "e"));
    listing.files.push_back(
        Entry("Stra\xC3\x9F"
              "e/M\xC3\xBC"
              "ll.txt"));
    std::vector<std::string> problems;
    // Conversion rewrites the name field in place: ß becomes DF, ü becomes FC and '/' becomes
    // '\\'.
    ASSERT_TRUE(pack::ConvertAndCheckNames(&listing, {pack::FindCodePage(1252), 100}, &problems));
    EXPECT_EQ(listing.folders[0].name,
              "Stra\xDF"
              "e");
    EXPECT_EQ(listing.files[0].name,
              "Stra\xDF"
              "e\\M\xFC"
              "ll.txt");
}

// tm_isdst = -1 lets mktime decide whether daylight saving applies. mktime returns -1 for a time
// it cannot represent, which the date test asserts against. The expectations pair these local
// times with the same DOS fields, so DosTimeFromUnix is checked in local time.
int64_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// High half: years since 1980 in bits 9-15, month in bits 5-8, day in bits 0-4. Low half: hour in
// bits 11-15, minute in bits 5-10, seconds/2 in bits 0-4. 1980-01-01 00:00:00 packs to 0x00210000,
// and 57 seconds store as 28, that is 56.
uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
    return (static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16) |
           static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
}

// Seconds since 1970 of a UTC date, without the C library: for dates that a
// 32-bit time_t (the Win32 build's) cannot hold.
int64_t UtcSeconds(int year, int month, int day) {
    // Counting from March puts the leap day last in the year. era counts 400-year cycles (146097
    // days), with floor division for negative years. 719468 is the day count from 0000-03-01 to
    // 1970-01-01. For 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and
    // 584388+135080-719468 = 0.
    int64_t y = year - (month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return (era * 146097 + doe - 719468) * 86400;
}

TEST(PackTreeScan, DatesOutsideTheDosRangeAreClampedNeverWrapped) {
    struct Case {
        int64_t t;
        uint32_t dos;
        pack::DateRange range;
    };
    // Dates before 1980 clamp to 1980-01-01 00:00:00; dates after 2107 clamp to 2107-12-31
    // 23:59:58, the last even second. Mixing UTC values with a local-time conversion is harmless
    // here, because 1901, 2108-01-02 and 2150 lie further outside the range than any zone offset.
    std::vector<Case> cases = {
        {LocalTime(1980, 1, 1, 0, 0, 0), Dos(1980, 1, 1, 0, 0, 0), pack::DateRange::kInside},
        {LocalTime(2026, 7, 4, 12, 34, 57), Dos(2026, 7, 4, 12, 34, 56), pack::DateRange::kInside},
        {LocalTime(1979, 12, 31, 23, 59, 59), Dos(1980, 1, 1, 0, 0, 0), pack::DateRange::kBefore1980},
        {0, Dos(1980, 1, 1, 0, 0, 0), pack::DateRange::kBefore1980},
        {UtcSeconds(1901, 6, 1), Dos(1980, 1, 1, 0, 0, 0), pack::DateRange::kBefore1980},
        {UtcSeconds(2108, 1, 2), Dos(2107, 12, 31, 23, 59, 58), pack::DateRange::kAfter2107},
        {UtcSeconds(2150, 6, 1), Dos(2107, 12, 31, 23, 59, 58), pack::DateRange::kAfter2107},
    };
    // mktime cannot reach 2107 with a 32-bit time_t, so the last in-range date is only tried with
    // a 64-bit one.
    if (sizeof(std::time_t) >= 8) {
        // The last date the format holds; a 32-bit time_t ends in 2038.
        cases.push_back(
            {LocalTime(2107, 12, 31, 23, 59, 59), Dos(2107, 12, 31, 23, 59, 58), pack::DateRange::kInside});
    }
    for (const Case& c : cases) {
        // A -1 here means mktime failed, which would make the case meaningless.
        ASSERT_NE(c.t, -1);
        pack::DateRange range;
        EXPECT_EQ(pack::DosTimeFromUnix(c.t, &range), c.dos) << c.t;
        EXPECT_EQ(range, c.range) << c.t;
    }
}

TEST(PackFileLimit, KnownBytesAreCheckedBeforeWritingStubIncluded) {
    pack::TreeListing listing;
    pack::TreeEntry big = Entry("big.bin");
    big.size = 1000000;
    listing.files.push_back(big);
    // Stub, marker and main header, the end block's fixed part, one file
    // header with its 7-byte name, and at -m0 the data.
    uint64_t least = 4096 + 7 + 13 + 7 + 32 + 7 + 1000000;
    // Method 0 stores the data, so its size is known before writing and counts toward the limit.
    pack::PackOptions stored = {0, true};
    stored.startOffset = 4096;
    EXPECT_EQ(pack::LeastFileSize(listing, stored), least);
    std::string error;
    // A limit equal to the least size passes; one byte less fails, and the error says how much of
    // the size is the stub.
    stored.fileLimit = least;
    EXPECT_TRUE(pack::CheckFileLimit(listing, stored, &error)) << error;
    stored.fileLimit = least - 1;
    EXPECT_FALSE(pack::CheckFileLimit(listing, stored, &error));
    EXPECT_NE(error.find("(4096 of them the stub)"), std::string::npos) << error;
    // Without the stub the same archive fits.
    stored.startOffset = 0;
    EXPECT_TRUE(pack::CheckFileLimit(listing, stored, &error)) << error;
    // Compressed data is not known in advance: only the headers count.
    pack::PackOptions packed = {3, true};
    packed.fileLimit = 100;
    EXPECT_TRUE(pack::CheckFileLimit(listing, packed, &error)) << error;
    // The real limit: 2^31 - 1, the last signed 32-bit position.
    EXPECT_EQ(pack::PackOptions{}.fileLimit, 0x7FFFFFFFu);
}

class PackOutput : public archtest::TempFolderTest {
protected:
    std::string Native(const std::string& relative) {
        return archtest::NativePath(archtest::JoinPath(dir_, relative));
    }
    void Write(const std::string& relative, const Bytes& data) {
        std::string path = Native(relative);
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        ASSERT_TRUE(archtest::WriteWholeFile(path, data));
    }
    Bytes Read(const std::string& relative) {
        Bytes b;
        archtest::ReadWholeFile(Native(relative), &b);
        return b;
    }
    // Files in the folder other than those named.
    std::vector<std::string> Listing() {
        std::vector<std::string> names;
        // Lists every entry of the test folder, sorted, so a leftover temporary file shows up next
        // to out.rar.
        for (const auto& e : std::filesystem::directory_iterator(Native(""))) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PackOutput, WriterStopsAtTheLimitStubIncluded) {
    Bytes data(30000);
    uint32_t x = 1;
    // The high byte of each step of a linear congruential sequence fills the data, so every run
    // packs the same bytes.
    for (auto& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    Write("src/data.bin", data);
    pack::TreeListing listing;
    pack::ScanReport report;
    ASSERT_TRUE(pack::ScanTree(Native("src"), {}, &listing, &report));
    // Each call reopens out.rar with "wb", truncating the previous archive, and returns
    // WriteArchive's result. The size measured after the first call is the limit that later calls
    // probe.
    auto pack = [&](uint64_t start, uint64_t limit, std::string* error) {
        FILE* out = std::fopen(Native("out.rar").c_str(), "wb");
        pack::PackOptions o = {3, true};
        o.startOffset = start;
        o.fileLimit = limit;
        bool ok = pack::WriteArchive(out, listing, o, nullptr, nullptr, error);
        std::fclose(out);
        return ok;
    };
    std::string error;
    // Packing at kMaxFileBytes gives the archive's real size, used as the limit for the following
    // runs.
    ASSERT_TRUE(pack(0, pack::kMaxFileBytes, &error)) << error;
    uint64_t size = Read("out.rar").size();
    EXPECT_TRUE(pack(0, size, &error)) << error;  // exactly at the limit
    EXPECT_FALSE(pack(0, size - 1, &error));      // one byte past it
    EXPECT_NE(error.find("beyond " + std::to_string(size - 1) + " bytes"), std::string::npos) << error;
    // The start offset counts toward the limit: with 1000 bytes before the archive, size + 1000
    // fits and size + 999 fails.
    EXPECT_TRUE(pack(1000, size + 1000, &error)) << error;  // the stub counts
    EXPECT_FALSE(pack(1000, size + 999, &error));
}

TEST(PackSfxStub, PeImageHeaders) {
    // Writes offset little-endian at 0x3C, where a DOS header keeps the offset of the PE header.
    // The signature is copied only when its four bytes fit inside size.
    auto stub = [](size_t size, uint32_t offset, const char* signature) {
        Bytes b = archtest::ExecutablePrefix(size);
        for (int i = 0; i < 4; i++) b[0x3C + i] = static_cast<uint8_t>(offset >> (8 * i));
        if (signature != nullptr && offset + 4 <= size)
            std::copy(signature, signature + 4, b.begin() + offset);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };  // "" accepts
    // Only the first byte is changed, so every other field of the valid stub is left as it was.
    Bytes noMz = stub(4096, 0x80, "PE\0\0");
    noMz[0] = 'Z';
    // 0x20 (32) falls inside the DOS header and 0x100000 past the 4096 bytes. At 4096 - 20 the
    // signature fits, but the 20 bytes after it do not. A two-byte buffer fails the MZ check
    // itself.
    const Case cases[] = {
        {"valid", stub(4096, 0x80, "PE\0\0"), ""},
        {"no MZ", noMz, "does not start with \"MZ\""},
        {"too short for a DOS header", Bytes{'M', 'Z'}, "does not start with \"MZ\""},
        {"offset inside the DOS header", stub(4096, 0x20, nullptr), "offset 32 lies outside"},
        {"offset past the end", stub(4096, 0x100000, nullptr), "offset 1048576 lies outside"},
        {"no room for the COFF header", stub(4096, 4096 - 20, "PE\0\0"), "lies outside"},
        {"NE, not PE", stub(4096, 0x80, "NE\0\0"), "no \"PE\\0\\0\""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(pack::CheckPeImage(c.bytes, &error), *c.reason == '\0') << c.what;
        if (*c.reason != '\0') {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST_F(PackOutput, TempFileReplacesTheOutputOnlyWhenCommitted) {
    Write("out.rar", {1, 2, 3});
    std::string error;
    pack::TempOutput t;
    // The temporary file is created in the same folder as the output, as the next check confirms.
    ASSERT_TRUE(pack::CreateTempOutput(Native("out.rar"), &t, &error)) << error;
    EXPECT_EQ(std::filesystem::path(t.path).parent_path(),
              std::filesystem::path(Native("out.rar")).parent_path());
    std::fputs("new", t.file);
    ASSERT_TRUE(pack::CloseTempOutput(&t, &error)) << error;
    // Closing the temporary file leaves the existing output unchanged.
    EXPECT_EQ(Read("out.rar"), (Bytes{1, 2, 3}));  // untouched until committed
    // Discarding after closing deletes the temporary file, so only out.rar remains in the listing.
    pack::DiscardTempOutput(&t);
    EXPECT_EQ(Read("out.rar"), (Bytes{1, 2, 3}));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.rar"}));

    ASSERT_TRUE(pack::CreateTempOutput(Native("out.rar"), &t, &error)) << error;
    std::fputs("new", t.file);
    ASSERT_TRUE(pack::CloseTempOutput(&t, &error)) << error;
    // The commit replaces out.rar with the temporary file's contents and leaves no other file
    // behind.
    ASSERT_TRUE(pack::CommitTempOutput(&t, &error)) << error;
    EXPECT_EQ(Read("out.rar"), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.rar"}));
}

TEST_F(PackOutput, TempFileNeverTakesAnExistingName) {
    std::string error;
    pack::TempOutput first, second;
    // Two temporary outputs for one target get different paths, so neither overwrites the other.
    ASSERT_TRUE(pack::CreateTempOutput(Native("out.rar"), &first, &error)) << error;
    ASSERT_TRUE(pack::CreateTempOutput(Native("out.rar"), &second, &error)) << error;
    EXPECT_NE(first.path, second.path);
    std::fputs("first", first.file);
    // Discarding the second output leaves the first intact; its file still holds "first" after
    // closing.
    pack::DiscardTempOutput(&second);
    ASSERT_TRUE(pack::CloseTempOutput(&first, &error));
    Bytes b;
    EXPECT_TRUE(archtest::ReadWholeFile(first.path, &b));
    EXPECT_EQ(b, (Bytes{'f', 'i', 'r', 's', 't'}));
    pack::DiscardTempOutput(&first);
}

TEST_F(PackOutput, OutputsThatMustNotBeWritten) {
    Write("src/a.txt", {'a'});
    Write("stub.exe", {'M', 'Z'});
    std::error_code ec;
    std::filesystem::create_directory(Native("folder.rar"), ec);
    std::string error;
    std::vector<std::string> inputs = {Native("stub.exe")};
    // A new name outside the packed folder is accepted.
    EXPECT_TRUE(pack::CheckOutputPath(Native("new.rar"), Native("src"), inputs, &error)) << error;
    // A path that already exists as a folder is rejected.
    EXPECT_FALSE(pack::CheckOutputPath(Native("folder.rar"), Native("src"), inputs, &error));
    EXPECT_NE(error.find("exists and is a folder"), std::string::npos) << error;
    // A path inside the packed folder is rejected whether or not a file exists there.
    EXPECT_FALSE(pack::CheckOutputPath(Native("src/new.rar"), Native("src"), inputs, &error));
    EXPECT_NE(error.find("inside the folder being packed"), std::string::npos) << error;
    EXPECT_FALSE(pack::CheckOutputPath(Native("src/a.txt"), Native("src"), inputs, &error));
    // The output may not be one of the inputs, such as the stub.
    EXPECT_FALSE(pack::CheckOutputPath(Native("stub.exe"), Native("src"), inputs, &error));
    EXPECT_NE(error.find("one of the inputs"), std::string::npos) << error;
    // The same file by another spelling of its path.
    EXPECT_FALSE(pack::CheckOutputPath(Native("src/../stub.exe"), Native("src"), inputs, &error));
    EXPECT_FALSE(pack::CheckOutputPath(Native("src/../src/x.rar"), Native("src"), inputs, &error));
}

}  // namespace
