// Member extraction over crafted stored archives in a temporary folder:
// folders and files, replacement, checksum failures, the selection rules,
// times and attributes, the result codes, the refused unsafe names and paths,
// incomplete archives, and test mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/context.h"
#include "archive/extract.h"
#include "archive/format.h"
#include "archive/member_path.h"
#include "setup/product.h"
#include "support/archive_builder.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace {

using archtest::Bytes;
using archtest::JoinPath;
using archtest::MemberRecipe;
using archtest::StoredMember;

struct Report {
    std::string name;
    int verdict;
    uint32_t attr;
};

void CollectReport(void* user, const ExtractionContext* ctx, int result) {
    static_cast<std::vector<Report>*>(user)->push_back({ctx->memberName, result, ctx->fileHeader.ATTR});
}

// A compressed member whose packed bytes are not a valid stream: whatever the
// decoder makes of them fails the checksum, and nothing depends on the bytes.
MemberRecipe CompressedMember(const std::string& name) {
    MemberRecipe m;
    m.name = name;
    m.data = archtest::BytesOf("the real content is not in the packed bytes");
    m.usePacked = true;
    m.packed = Bytes(64, 0x5A);
    m.method = 0x35;
    return m;
}

int64_t LocalTimeOfDos(uint32_t dos) {
    struct tm t = {};
    t.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    t.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    t.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    t.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    t.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    t.tm_sec = static_cast<int>(dos & 0x1F) * 2;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

int64_t ModificationTime(const std::string& path) {
    struct stat info;
    if (stat(archtest::NativePath(path).c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_mtime);
}

// The file's time equals the DOS time taken as local time. Windows converts
// local to UTC with the offset in force now rather than at that date, so under
// Windows the result may differ by the one hour of daylight saving time.
void ExpectDosTime(const std::string& path, uint32_t dos) {
    int64_t actual = ModificationTime(path);
    int64_t expected = LocalTimeOfDos(dos);
#ifdef _WIN32
    EXPECT_TRUE(actual == expected || actual == expected - 3600 || actual == expected + 3600)
        << path << ": " << actual << " vs " << expected;
#else
    EXPECT_EQ(actual, expected) << path;
#endif
}

bool IsReadOnly(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::perms p = fs::status(archtest::NativePath(path), ec).permissions();
    return !ec && (p & fs::perms::owner_write) == fs::perms::none;
}

std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

class ExtractTest : public archtest::TempFolderTest {
protected:
    void SetUp() override {
        archtest::TempFolderTest::SetUp();
        ResetLanguageTable();
        UiLanguage = kUiEnglish;
        dest_ = JoinPath(dir_, "dest");
        ASSERT_TRUE(std::filesystem::create_directory(archtest::NativePath(dest_)));
        archive_ = JoinPath(dir_, "setup.exe");
    }
    void TearDown() override {
        ResetLanguageTable();
        UiLanguage = kUiNone;
        archtest::TempFolderTest::TearDown();
    }

    int Install(const Bytes& archive) {
        EXPECT_TRUE(archtest::WriteWholeFile(archive_, archive));
        return InstallFile(archive_);
    }

    int InstallFile(const std::string& path) {
        char dest[kMaxPath + 1];
        EXPECT_LT(dest_.size(), sizeof(dest) - 1);
        strcpy(dest, dest_.c_str());
        output_.clear();
        ExtractionHooks hooks = archtest::RecordingHooks(&output_);
        ::testing::internal::CaptureStderr();
        int result = InstallArchive(&hooks, path.c_str(), dest);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the core itself prints nothing";
        EXPECT_EQ(std::string(dest), dest_ + "\\") << "the destination gets its trailing backslash";
        return result;
    }

    int Test(const Bytes& archive) {
        EXPECT_TRUE(archtest::WriteWholeFile(archive_, archive));
        reports_.clear();
        ::testing::internal::CaptureStderr();
        int result = TestArchive(archive_.c_str(), CollectReport, &reports_);
        output_ = ::testing::internal::GetCapturedStderr();
        return result;
    }

    std::string Dest(const std::string& relative) const { return JoinPath(dest_, relative); }

    // The content of a destination file, or "<missing>".
    std::string Content(const std::string& path) const {
        Bytes b;
        if (!archtest::PathExistsNative(path) || !archtest::ReadWholeFile(path, &b)) {
            return "<missing>";
        }
        return Text(b);
    }

    // The file error was reported with this caption.
    bool Shown(const std::string& caption) const {
        return output_.find("error: " + caption + "\n") != std::string::npos;
    }

    size_t ErrorCount() const {
        size_t count = 0;
        for (size_t at = output_.find("error: "); at != std::string::npos;
             at = output_.find("error: ", at + 1)) {
            ++count;
        }
        return count;
    }

    size_t EntriesIn(const std::string& folder) const {
        size_t n = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(archtest::NativePath(folder));
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            ++n;
        }
        return n;
    }

    std::string dest_;
    std::string archive_;
    std::string output_;
    std::vector<Report> reports_;
};

TEST_F(ExtractTest, InstallsFilesAndCreatesTheirFolders) {
    Bytes archive = archtest::BuildArchive({
        StoredMember("top.txt", "top"),
        StoredMember("sub\\dir\\file.txt", "deep"),
        StoredMember("other/leaf/x.txt", "slashes"),
        StoredMember("empty.txt", ""),
    });
    EXPECT_EQ(Install(archive), kExtractOk);
    EXPECT_EQ(Content(Dest("top.txt")), "top");
    EXPECT_EQ(Content(Dest("sub\\dir\\file.txt")), "deep");
    EXPECT_EQ(Content(Dest("other\\leaf\\x.txt")), "slashes");
    EXPECT_EQ(Content(Dest("empty.txt")), "");
    EXPECT_EQ(ErrorCount(), 0u) << output_;
    // The progress label showed every member.
    for (const char* name : {"top.txt", "sub\\dir\\file.txt", "other\\leaf\\x.txt", "empty.txt"}) {
        EXPECT_NE(output_.find(std::string(name) + "\n"), std::string::npos) << name;
    }
}

TEST_F(ExtractTest, ArchiveWithoutMembersCreatesNothing) {
    EXPECT_EQ(Install(archtest::BuildArchive({})), kExtractOk);
    EXPECT_EQ(EntriesIn(dest_), 0u);
}

TEST_F(ExtractTest, ArchiveInsideAnExecutableIsInstalled) {
    Bytes file = archtest::ExecutablePrefix(20000);
    Bytes archive = archtest::BuildArchive({StoredMember("QXTV.EXE", "program")});
    file.insert(file.end(), archive.begin(), archive.end());
    EXPECT_EQ(Install(file), kExtractOk);
    EXPECT_EQ(Content(Dest("QXTV.EXE")), "program");
}

TEST_F(ExtractTest, ExistingFileIsReplaced) {
    ASSERT_TRUE(archtest::WriteWholeFile(Dest("top.txt"), archtest::BytesOf("an older and longer content")));
    EXPECT_EQ(Install(archtest::BuildArchive({StoredMember("top.txt", "new")})), kExtractOk);
    EXPECT_EQ(Content(Dest("top.txt")), "new");
}

// An update over an earlier install meets the files that install left
// read-only. Windows neither replaces nor deletes a read-only file (and the
// POSIX layer refuses them alike, for root too): the attribute is cleared
// first, whether the member replaces the file or its pack is deselected.
TEST_F(ExtractTest, ReadOnlyFilesOfAnEarlierInstallAreReplacedOrRemoved) {
    namespace fs = std::filesystem;
    for (const char* name : {"QXTV_DE.HLP", "QXTV_DE.CHM"}) {
        ASSERT_TRUE(archtest::WriteWholeFile(Dest(name), archtest::BytesOf("earlier install")));
        fs::permissions(archtest::NativePath(Dest(name)),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        ASSERT_TRUE(IsReadOnly(Dest(name)));
    }
    MemberRecipe help = StoredMember("QXTV_DE.HLP", "new help");
    help.attr = 0x21;
    Bytes archive = archtest::BuildArchive({help, StoredMember("QXTV_DE.CHM", "chm")});
    EXPECT_EQ(Install(archive), kExtractOk) << output_;
    EXPECT_EQ(Content(Dest("QXTV_DE.HLP")), "new help");
    EXPECT_TRUE(IsReadOnly(Dest("QXTV_DE.HLP")));
    EXPECT_EQ(ErrorCount(), 0u) << output_;

    LanguageTable[0].selectionCount = 0;  // German deselected: both files go
    EXPECT_EQ(Install(archive), kExtractOk) << output_;
    EXPECT_EQ(Content(Dest("QXTV_DE.HLP")), "<missing>");
    EXPECT_EQ(Content(Dest("QXTV_DE.CHM")), "<missing>");
}

TEST_F(ExtractTest, ChecksumFailureDeletesTheFileAndStopsTheRun) {
    MemberRecipe bad = StoredMember("bad.txt", "damaged");
    bad.overrideCrc = true;
    bad.fileCrc = 0x12345678;
    Bytes archive =
        archtest::BuildArchive({StoredMember("good.txt", "fine"), bad, StoredMember("later.txt", "never")});
    EXPECT_EQ(Install(archive), kExtractBadChecksum);
    EXPECT_EQ(Content(Dest("good.txt")), "fine");
    EXPECT_EQ(Content(Dest("bad.txt")), "<missing>");
    EXPECT_EQ(Content(Dest("later.txt")), "<missing>");
    EXPECT_TRUE(Shown("bad.txt")) << output_;  // the member's name as caption
    EXPECT_EQ(ErrorCount(), 1u);
    // The label still shows the last member that reached the decoding step.
    EXPECT_EQ(output_.find("later.txt"), std::string::npos);
}

TEST(ProductTable, OnlyTheAdditionalLanguagesCodeIsRecognisedAsSuch) {
    const std::pair<const char*, bool> cases[] = {
        {"_??", true},  {"_DE", false}, {"_US", false}, {"_?D", false},
        {"_D?", false}, {"_?", false},  {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAdditionalLanguagesCode(c.first), c.second) << c.first;
    }
}

TEST(ProductTexts, FileAndSetupErrorsFollowTheUiLanguage) {
    struct Case {
        int32_t language;
        const char* installFile;
        const char* damagedSetup;
    };
    const Case cases[] = {
        {kUiEnglish, "Cannot install file.", "Setup file is damaged or incomplete."},
        {kUiGerman, "Kann nicht die Datei installieren.",
         "Setup-Datei ist besch\xE4"
         "digt oder unvollst\xE4"
         "ndig."},
        {kUiNone, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        UiLanguage = c.language;
        EXPECT_STREQ(InstallFileErrorText(), c.installFile) << c.language;
        EXPECT_STREQ(DamagedSetupErrorText(), c.damagedSetup) << c.language;
    }
    UiLanguage = kUiNone;
}

TEST_F(ExtractTest, KeptSettingsFileKeepsItsContentButTakesTimeAndAttributes) {
    uint32_t when = archtest::DosDateTime(2019, 12, 24, 18, 30, 10);
    ASSERT_TRUE(archtest::WriteWholeFile(Dest("TAVPACK.SET"), archtest::BytesOf("user settings")));
    MemberRecipe settings = StoredMember("TAVPACK.SET", "shipped settings");
    settings.ftime = when;
    settings.attr = 0x21;  // read-only and archive
    EXPECT_EQ(Install(archtest::BuildArchive({settings, StoredMember("after.txt", "a")})), kExtractOk);
    EXPECT_EQ(Content(Dest("TAVPACK.SET")), "user settings");
    ExpectDosTime(Dest("TAVPACK.SET"), when);
    EXPECT_TRUE(IsReadOnly(Dest("TAVPACK.SET")));
    EXPECT_EQ(Content(Dest("after.txt")), "a");
}

TEST_F(ExtractTest, SettingsFileIsInstalledWhenAbsent) {
    EXPECT_EQ(Install(archtest::BuildArchive({StoredMember("TAVPACK.SET", "shipped")})), kExtractOk);
    EXPECT_EQ(Content(Dest("TAVPACK.SET")), "shipped");
}

TEST_F(ExtractTest, SettingsFileRuleIsCaseSensitive) {
    ASSERT_TRUE(archtest::WriteWholeFile(Dest("tavpack.set"), archtest::BytesOf("old")));
    EXPECT_EQ(Install(archtest::BuildArchive({StoredMember("tavpack.set", "new")})), kExtractOk);
    EXPECT_EQ(Content(Dest("tavpack.set")), "new");
}

struct SelectionCase {
    const char* name;
    int deselected;  // index into LanguageTable, or -1
    bool existedBefore;
    bool installed;  // the member's content is there afterwards
    bool existsAfter;
};

class SelectionTest : public ExtractTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, LanguagePacksFollowTheSelection) {
    const SelectionCase& c = GetParam();
    if (c.deselected >= 0) {
        LanguageTable[c.deselected].selectionCount = 0;
    }
    if (c.existedBefore) {
        ASSERT_TRUE(archtest::WriteWholeFile(Dest(c.name), archtest::BytesOf("earlier install")));
    }
    EXPECT_EQ(Install(archtest::BuildArchive({StoredMember(c.name, "member"), StoredMember("z.txt", "z")})),
              kExtractOk);
    std::string content = Content(Dest(c.name));
    if (c.installed) {
        EXPECT_EQ(content, "member") << c.name;
    } else {
        EXPECT_NE(content, "member") << c.name;
    }
    EXPECT_EQ(content != "<missing>", c.existsAfter) << c.name;
    EXPECT_EQ(Content(Dest("z.txt")), "z");
    // Every member reaches the label, installed or not.
    EXPECT_NE(output_.find(std::string(c.name) + "\n"), std::string::npos);
}

const SelectionCase kSelectionCases[] = {
    {"QXTV_DE.CHM", 0, true, false, false},  // deselected German: deleted, not installed
    {"QXTV_DE.CHM", 0, false, false, false},
    {"QXTV_DE.CHM", -1, true, true, true},   // selected: replaced
    {"qxtv_de.chm", 0, true, false, false},  // the comparison ignores case
    {"QXTV_DE.CHM", 1, true, true, true},    // another pack deselected
    {"QXTV_US.HLP", 1, true, false, false},
    {"QXTV_LT.chm", 2, true, false, false},  // any other code: additional languages
    {"QXTV_FR.LNG", 2, false, false, false},
    {"QXTV_FR.LNG", 0, false, true, true},
    {"QXTV_DE.CHM", 2, true, true, true},    // German is its own pack, not "additional"
    {"QXTV_DEX.CHM", 0, false, true, true},  // no dot at index 7: not a language file
    {"QXTV.EXE", 0, false, true, true},
    {"a.b", 0, false, true, true},               // shorter than eight characters
    {"QXTV_DE", 0, false, true, true},           // seven characters: no dot position
    {"sub\\QXTV_DE.CHM", 0, false, true, true},  // the rule looks at the name's start
};

INSTANTIATE_TEST_SUITE_P(Cases, SelectionTest, ::testing::ValuesIn(kSelectionCases));

TEST_F(ExtractTest, DirectoryEntriesAndVolumeLabelsCreateNothing) {
    MemberRecipe dir = StoredMember("somedir", "");
    dir.attr = 0x10;
    MemberRecipe label = StoredMember("LABEL", "");
    label.attr = 0x08;
    EXPECT_EQ(Install(archtest::BuildArchive({dir, label, StoredMember("f.txt", "f")})), kExtractOk);
    EXPECT_FALSE(archtest::PathExistsNative(Dest("somedir")));
    EXPECT_FALSE(archtest::PathExistsNative(Dest("LABEL")));
    EXPECT_EQ(Content(Dest("f.txt")), "f");
    EXPECT_EQ(output_.find("somedir"), std::string::npos) << "passed over before the label";
}

TEST_F(ExtractTest, SubBlockBetweenMembersIsSteppedOver) {
    Bytes archive;
    archtest::AppendMarker(&archive);
    archtest::AppendMainHeader(&archive, 0, 30);
    archtest::AppendMember(&archive, StoredMember("one.txt", "1"));
    archtest::AppendSubBlock(&archive, 10);
    archtest::AppendMember(&archive, StoredMember("two.txt", "2"));
    archtest::AppendEndBlock(&archive);
    EXPECT_EQ(Install(archive), kExtractOk);
    EXPECT_EQ(Content(Dest("one.txt")), "1");
    EXPECT_EQ(Content(Dest("two.txt")), "2");
}

TEST_F(ExtractTest, TimeAndReadOnlyBitAreApplied) {
    struct Case {
        const char* name;
        uint32_t ftime;
        uint32_t attr;
        bool readOnly;
    };
    const Case cases[] = {
        {"winter.txt", archtest::DosDateTime(2020, 1, 15, 8, 45, 20), 0x20, false},
        {"summer.txt", archtest::DosDateTime(2021, 7, 3, 23, 59, 58), 0x21, true},
        {"old.txt", archtest::DosDateTime(1995, 3, 26, 1, 30, 0), 0x01, true},
    };
    std::vector<MemberRecipe> members;
    for (const Case& c : cases) {
        MemberRecipe m = StoredMember(c.name, c.name);
        m.ftime = c.ftime;
        m.attr = c.attr;
        members.push_back(m);
    }
    EXPECT_EQ(Install(archtest::BuildArchive(members)), kExtractOk);
    for (const Case& c : cases) {
        EXPECT_EQ(Content(Dest(c.name)), c.name);
        ExpectDosTime(Dest(c.name), c.ftime);
        EXPECT_EQ(IsReadOnly(Dest(c.name)), c.readOnly) << c.name;
    }
}

TEST_F(ExtractTest, VersionOutOfRange) {
    struct Case {
        const char* label;
        MemberRecipe member;
        int result;
        bool goesOn;  // the member after it is still installed
    };
    MemberRecipe storedNew = StoredMember("new.txt", "stored, too new");
    storedNew.unpVer = 29;
    MemberRecipe storedOld = StoredMember("old.txt", "stored, too old");
    storedOld.unpVer = 12;
    MemberRecipe compressedNew = CompressedMember("new.bin");
    compressedNew.unpVer = 29;  // still run through the decoder in skip mode
    MemberRecipe compressedOld = CompressedMember("old.bin");
    compressedOld.unpVer = 10;  // not decoded at all
    const Case cases[] = {
        {"stored above 20: the walk goes on, the run fails", storedNew, kExtractFailed, true},
        {"stored below 13: the walk goes on, the run fails", storedOld, kExtractFailed, true},
        {"compressed above 20 ends the run", compressedNew, kExtractFailed, false},
        {"compressed below 13 ends the run", compressedOld, kExtractFailed, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Install(archtest::BuildArchive({c.member, StoredMember("next.txt", "n")})), c.result)
            << c.label;
        EXPECT_FALSE(archtest::PathExistsNative(Dest(c.member.name))) << c.label;
        EXPECT_EQ(Content(Dest("next.txt")), c.goesOn ? "n" : "<missing>") << c.label;
        EXPECT_EQ(ErrorCount(), 0u) << c.label;
        std::filesystem::remove(archtest::NativePath(Dest("next.txt")));
    }
}

TEST_F(ExtractTest, CompressedVersion13To15IsCreatedEmptyAndFails) {
    MemberRecipe m = CompressedMember("v15.bin");
    m.unpVer = 15;
    EXPECT_EQ(Install(archtest::BuildArchive({m})), kExtractBadChecksum);
    EXPECT_FALSE(archtest::PathExistsNative(Dest("v15.bin")));
    EXPECT_TRUE(Shown("v15.bin"));
}

TEST_F(ExtractTest, EarlyResults) {
    MemberRecipe continued = StoredMember("cont.txt", "c");
    continued.flags = 0x8001;
    EXPECT_EQ(Install(archtest::BuildArchive({continued})), kExtractNoArchive);
    EXPECT_EQ(EntriesIn(dest_), 0u);

    EXPECT_EQ(InstallFile(JoinPath(dir_, "missing.exe")), kExtractNoArchive);
    EXPECT_EQ(Install(archtest::ExecutablePrefix(3000)), kExtractNoArchive);
    EXPECT_EQ(Install(Bytes{0x52, 0x61}), kExtractNoArchive);
    EXPECT_EQ(EntriesIn(dest_), 0u);
}

TEST_F(ExtractTest, ContinuedFlagOnALaterMemberDoesNotStopTheRun) {
    MemberRecipe later = StoredMember("later.txt", "l");
    later.flags = 0x8001;
    EXPECT_EQ(Install(archtest::BuildArchive({StoredMember("first.txt", "f"), later})), kExtractOk);
    EXPECT_EQ(Content(Dest("later.txt")), "l");
}

TEST_F(ExtractTest, FileThatCannotBeCreated) {
    // Windows refuses '?' in names; the POSIX layer refuses it the same way.
    EXPECT_EQ(
        Install(archtest::BuildArchive({StoredMember("what?.txt", "q"), StoredMember("next.txt", "n")})),
        kExtractFailed)
        << "the walk goes on after a stored member, but the run has failed";
    EXPECT_TRUE(Shown(Dest("what?.txt"))) << output_;
    EXPECT_EQ(Content(Dest("next.txt")), "n");

    EXPECT_EQ(
        Install(archtest::BuildArchive({CompressedMember("what?.bin"), StoredMember("after.txt", "a")})),
        kExtractFailed);
    EXPECT_TRUE(Shown(Dest("what?.bin"))) << output_;
    EXPECT_EQ(Content(Dest("after.txt")), "<missing>");
}

// Names that would lead outside the destination folder are never opened:
// reported like a file that cannot be created, decoded in skip mode.
class UnsafeNameTest : public ExtractTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnsafeNameTest, StoredMemberIsRefusedAndTheWalkGoesOnToAFailedRun) {
    const char* name = GetParam();
    MemberRecipe m = StoredMember(name, "escaped");
    EXPECT_EQ(Install(archtest::BuildArchive({m, StoredMember("next.txt", "n")})), kExtractFailed);
    EXPECT_EQ(ErrorCount(), 1u) << output_;
    EXPECT_EQ(Content(Dest("next.txt")), "n");
    // Only the safe member exists below the temporary folder (dest, next.txt
    // and the archive).
    EXPECT_EQ(EntriesIn(dir_), 3u) << name;
}

TEST_P(UnsafeNameTest, CompressedMemberIsRefusedAndEndsTheRun) {
    const char* name = GetParam();
    EXPECT_EQ(Install(archtest::BuildArchive({CompressedMember(name), StoredMember("next.txt", "n")})),
              kExtractFailed);
    EXPECT_EQ(ErrorCount(), 1u) << output_;
    EXPECT_EQ(EntriesIn(dir_), 2u) << name;
}

TEST_P(UnsafeNameTest, IsRecognised) {
    EXPECT_FALSE(IsSafeMemberName(GetParam()));
}

const char* const kUnsafeNames[] = {
    "..\\escaped.txt",
    "../escaped.txt",
    "sub\\..\\..\\escaped.txt",
    "sub/../../escaped.txt",
    "..",
    ". .\\escaped.txt",
    "...\\escaped.txt",
    ".. \\escaped.txt",
    "C:\\escaped.txt",
    "C:escaped.txt",
    "sub\\name:stream",
    "\\escaped.txt",
    "/escaped.txt",
    "\\\\server\\share\\escaped.txt",
    "\\\\?\\C:\\escaped.txt",
    "\\\\.\\escaped.txt",
    // Windows device names, in any case, with or without an extension, in any
    // folder: Windows writes such a file to the device.
    "NUL",
    "nul.txt",
    "sub\\AUX",
    "Con.tar.gz",
    "COM1",
    "lpt9.txt",
    "CONIN$",
    "conout$.log",
    "PRN \\file.txt",
    "NUL .txt",
};

INSTANTIATE_TEST_SUITE_P(Names, UnsafeNameTest, ::testing::ValuesIn(kUnsafeNames));

TEST(MemberPath, SafeNamesAreAccepted) {
    const char* const safe[] = {"a.txt",       "sub\\dir\\file.txt",
                                ".hidden",     "a\\.\\b",
                                "x..y",        "dots...\\f",
                                "a b\\c d",    "...a",
                                "CONSOLE.TXT", "COM10",
                                "COM0",        "LPT",
                                "nulls.txt",   "AUXILIARY",
                                "xcon",        "CONIN",
                                "con_tar.gz"};
    for (const char* name : safe) {
        EXPECT_TRUE(IsSafeMemberName(name)) << name;
    }
    EXPECT_FALSE(IsSafeMemberName(""));
}

TEST(MemberPath, DestinationPathIsRefusedRatherThanCut) {
    char out[kMaxPath];
    std::string dir(200, 'd');
    EXPECT_TRUE(BuildDestinationPath(out, sizeof(out), dir.c_str(), std::string(59, 'n').c_str()));
    EXPECT_EQ(strlen(out), 259u);
    EXPECT_FALSE(BuildDestinationPath(out, sizeof(out), dir.c_str(), std::string(60, 'n').c_str()));
    EXPECT_STREQ(out, "");
}

TEST_F(ExtractTest, UnsafeMemberNeverDeletesOrStampsOutside) {
    // A deselected pack's file outside the folder, and a file a member would stamp.
    std::string outsidePack = JoinPath(dir_, "QXTV_DE.CHM");
    std::string victim = JoinPath(dir_, "victim.txt");
    ASSERT_TRUE(archtest::WriteWholeFile(outsidePack, archtest::BytesOf("outside")));
    ASSERT_TRUE(archtest::WriteWholeFile(victim, archtest::BytesOf("victim")));
    int64_t victimTime = ModificationTime(victim);
    LanguageTable[0].selectionCount = 0;
    MemberRecipe stamp = StoredMember("..\\victim.txt", "x");
    stamp.attr = 0x01;
    stamp.ftime = archtest::DosDateTime(1990, 1, 1, 0, 0, 0);
    EXPECT_EQ(Install(archtest::BuildArchive({StoredMember("..\\QXTV_DE.CHM", "pack"), stamp})),
              kExtractFailed);
    EXPECT_EQ(Content(outsidePack), "outside");
    EXPECT_EQ(Content(victim), "victim");
    EXPECT_EQ(ModificationTime(victim), victimTime);
    EXPECT_FALSE(IsReadOnly(victim));
    EXPECT_EQ(ErrorCount(), 2u);
}

TEST_F(ExtractTest, PathThatWouldNotFitIsRefusedAndNamedByTheMember) {
    // Destination folder plus name beyond 259 characters.
    size_t room = kMaxPath - 1 - (dest_.size() + 1);
    std::string longName = std::string(room + 1, 'L');
    std::string fitting = std::string(room, 'F');
    Bytes archive =
        archtest::BuildArchive({StoredMember(longName, "too long"), StoredMember(fitting, "fits")});
    EXPECT_EQ(Install(archive), kExtractFailed);
    EXPECT_TRUE(Shown(longName)) << output_;
    EXPECT_EQ(ErrorCount(), 1u);
    EXPECT_EQ(Content(Dest(fitting)), "fits");
    // Nothing was written under a shortened name.
    EXPECT_EQ(EntriesIn(dest_), 1u);
}

TEST_F(ExtractTest, LongFolderPathIsRefusedBeforeAnyFolderIsMade) {
    size_t room = kMaxPath - 1 - (dest_.size() + 1);
    std::string name = std::string(room / 2, 'a') + "\\" + std::string(room, 'b');
    EXPECT_EQ(Install(archtest::BuildArchive({StoredMember(name, "x")})), kExtractFailed);
    EXPECT_EQ(ErrorCount(), 1u);
    EXPECT_EQ(EntriesIn(dest_), 0u);
}

TEST_F(ExtractTest, ArchiveEndingInsideAContinuedMemberIsIncomplete) {
    MemberRecipe split = StoredMember("split.txt", "first part");
    split.flags = 0x8002;
    EXPECT_EQ(Install(archtest::BuildArchive({StoredMember("a.txt", "a"), split})), kExtractIncomplete);
    EXPECT_EQ(Content(Dest("a.txt")), "a");
    EXPECT_EQ(ErrorCount(), 0u) << "silent in install mode";

    EXPECT_EQ(Test(archtest::BuildArchive({StoredMember("a.txt", "a"), split})), kExtractIncomplete);
    ASSERT_EQ(reports_.size(), 3u);
    EXPECT_EQ(reports_[0].verdict, kExtractOk);
    EXPECT_EQ(reports_[1].name, "split.txt");
    EXPECT_EQ(reports_[1].verdict, kExtractOk);
    EXPECT_EQ(reports_[2].name, "split.txt");
    EXPECT_EQ(reports_[2].verdict, kExtractIncomplete);
}

TEST_F(ExtractTest, TestModeVerifiesEveryMemberAndCreatesNothing) {
    LanguageTable[0].selectionCount = 0;  // the selection plays no part in test mode
    ASSERT_TRUE(archtest::WriteWholeFile(Dest("QXTV_DE.CHM"), archtest::BytesOf("installed")));
    ASSERT_TRUE(archtest::WriteWholeFile(Dest("TAVPACK.SET"), archtest::BytesOf("kept")));
    MemberRecipe bad = StoredMember("bad.txt", "damaged");
    bad.overrideCrc = true;
    MemberRecipe tooNew = StoredMember("new.txt", "v29");
    tooNew.unpVer = 29;
    MemberRecipe v15 = CompressedMember("v15.bin");
    v15.unpVer = 15;
    MemberRecipe dir = StoredMember("folder", "");
    dir.attr = 0x10;
    MemberRecipe unsafe = StoredMember("..\\outside.txt", "fine data");
    Bytes archive = archtest::BuildArchive({StoredMember("QXTV_DE.CHM", "german"), bad, tooNew, v15, dir,
                                            StoredMember("TAVPACK.SET", "settings"), unsafe,
                                            StoredMember("what?.txt", "q")});
    EXPECT_EQ(Test(archive), kExtractBadChecksum);
    const int expected[] = {kExtractOk, kExtractBadChecksum, kExtractFailed, kExtractFailed,
                            kExtractOk, kExtractOk,          kExtractOk,     kExtractOk};
    ASSERT_EQ(reports_.size(), std::size(expected));
    for (size_t i = 0; i < reports_.size(); ++i) {
        EXPECT_EQ(reports_[i].verdict, expected[i]) << reports_[i].name;
    }
    EXPECT_EQ(output_, "") << "nothing is shown in test mode";
    EXPECT_EQ(Content(Dest("QXTV_DE.CHM")), "installed");
    EXPECT_EQ(Content(Dest("TAVPACK.SET")), "kept");
    EXPECT_EQ(EntriesIn(dest_), 2u);
    EXPECT_EQ(EntriesIn(dir_), 4u);  // dest, its two files, the archive
}

TEST_F(ExtractTest, TestModeResults) {
    EXPECT_EQ(Test(archtest::BuildArchive({StoredMember("a", "1"), StoredMember("b", "22")})), kExtractOk);
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_EQ(reports_[1].name, "b");

    MemberRecipe continued = StoredMember("cont.txt", "c");
    continued.flags = 0x8001;
    EXPECT_EQ(Test(archtest::BuildArchive({continued, StoredMember("x", "x")})), kExtractNoArchive);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].verdict, kExtractNoArchive);

    EXPECT_EQ(Test(archtest::ExecutablePrefix(100)), kExtractNoArchive);
    EXPECT_TRUE(reports_.empty());

    // A compressed member of a supported version whose data is damaged.
    EXPECT_EQ(Test(archtest::BuildArchive({CompressedMember("c.bin"), StoredMember("ok", "ok")})),
              kExtractBadChecksum);
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_EQ(reports_[0].verdict, kExtractBadChecksum);
    EXPECT_EQ(reports_[1].verdict, kExtractOk);
}

// The real archives, read from the shared fixture folder.
class FixtureTest : public ExtractTest {
protected:
    void SetUp() override {
        ExtractTest::SetUp();
        fixtures_ = archtest::FixtureFolder();
        if (fixtures_.empty()) {
            GTEST_SKIP() << "fixture folder " << TAVRIN_FIXTURE_DIR << " is absent";
        }
    }
    std::string Fixture(const char* name) const { return JoinPath(fixtures_, name); }
    int TestFixture(const char* name) {
        reports_.clear();
        return TestArchive(Fixture(name).c_str(), CollectReport, &reports_);
    }
    std::string fixtures_;
};

TEST_F(FixtureTest, EveryRar20MemberVerifies) {
    struct Case {
        const char* file;
        size_t members;
    };
    const Case cases[] = {
        {"mixed-v20.rar", 5},           {"wave-v20.rar", 2},
        {"unix-host-v20.rar", 1},       {"subblocks-stored.rar", 2},
        {"comments-stored-v20.rar", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TestFixture(c.file), kExtractOk) << c.file;
        EXPECT_EQ(reports_.size(), c.members) << c.file;
        for (const Report& r : reports_) {
            EXPECT_EQ(r.verdict, kExtractOk) << c.file << ": " << r.name;
        }
    }
}

TEST_F(FixtureTest, EveryFixtureFileHasItsOutcome) {
    // Every file in the folder is covered here, so that a new one is noticed.
    for (const auto& entry : std::filesystem::directory_iterator(archtest::NativePath(fixtures_))) {
        std::string name = entry.path().filename().string();
        int expected = name == "sfx-gui-v29.exe" ? kExtractFailed : kExtractOk;
        EXPECT_EQ(TestFixture(name.c_str()), expected) << name;
        EXPECT_FALSE(reports_.empty()) << name;
    }
}

TEST_F(FixtureTest, SelfExtractorIsFoundAndItsVersionIsRefused) {
    EXPECT_EQ(TestFixture("sfx-gui-v29.exe"), kExtractFailed);
    ASSERT_FALSE(reports_.empty());
    for (const Report& r : reports_) {
        EXPECT_EQ(r.verdict, kExtractFailed) << r.name;
    }
    EXPECT_EQ(InstallFile(Fixture("sfx-gui-v29.exe")), kExtractFailed);
}

TEST_F(FixtureTest, SelfExtractorLocation) {
    struct Probe {
        int32_t kind = -1;
        int32_t start = -1;
    } probe;
    auto record = [](void* user, const ExtractionContext* ctx, int) {
        Probe* p = static_cast<Probe*>(user);
        p->kind = ctx->archiveKind;
        p->start = ctx->archiveStart;
    };
    TestArchive(Fixture("sfx-gui-v29.exe").c_str(), record, &probe);
    EXPECT_EQ(probe.kind, kArchiveSelfExtracting);
    EXPECT_EQ(probe.start, 92672);
}

TEST_F(FixtureTest, MixedArchiveInstallsUntilTheNameWindowsRefuses) {
    EXPECT_EQ(InstallFile(Fixture("mixed-v20.rar")), kExtractFailed);
    Bytes exe;
    Bytes jpg;
    ASSERT_TRUE(archtest::ReadWholeFile(Dest("exe\\test.exe"), &exe));
    ASSERT_TRUE(archtest::ReadWholeFile(Dest("jpg\\test.jpg"), &jpg));
    EXPECT_EQ(exe.size(), 45056u);
    EXPECT_EQ(archtest::ReferenceCrc32(exe), 0xcfb109c8u);
    EXPECT_EQ(jpg.size(), 40372u);
    EXPECT_EQ(archtest::ReferenceCrc32(jpg), 0x088814e3u);
    EXPECT_TRUE(Shown(Dest("????.txt"))) << output_;
}

TEST_F(FixtureTest, WaveArchiveInstalls) {
    EXPECT_EQ(InstallFile(Fixture("wave-v20.rar")), kExtractOk);
    Bytes wav;
    ASSERT_TRUE(archtest::ReadWholeFile(Dest("BoatModernEnglish.wav"), &wav));
    EXPECT_EQ(wav.size(), 56464u);
    EXPECT_EQ(archtest::ReferenceCrc32(wav), 0x82d2ed89u);
    EXPECT_EQ(Content(Dest("LICENSE.txt")).size(), 107u);
}

}  // namespace
