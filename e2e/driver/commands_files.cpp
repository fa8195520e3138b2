// Installed files as Windows sees them: size, attributes and last-write time.
// The time is printed as local time (FileTimeToLocalFileTime), the inverse of
// the conversion that turns an archive's local MS-DOS time into a file time,
// and as Unix seconds.
#include <stdio.h>
#include <string.h>

#include "commands.h"
#include "report.h"

namespace {

// The number of 100-ns intervals between 1601-01-01 and 1970-01-01 (UTC), the epochs of FILETIME
// and Unix time.
const unsigned long long kUnixEpochInFileTime = 116444736000000000ULL;

// Writes "invalid" when either conversion fails. The 19-char result fits the 32-byte buffers the
// callers pass.
void LocalTimeText(const FILETIME& utc, char* text, int size) {
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) {
        snprintf(text, size, "invalid");
        return;
    }
    snprintf(text, size, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
}

// Example: a file time equal to the epoch constant gives 0, and 10,000,000 more (one second in
// 100-ns units) gives 1.
long long UnixSeconds(const FILETIME& utc) {
    unsigned long long t = (static_cast<unsigned long long>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
    return static_cast<long long>((t - kUnixEpochInFileTime) / 10000000ULL);
}

// One tab-separated line per file, with the path relative to the root.
void ListFolder(const char* root, const char* relative) {
    char pattern[MAX_PATH * 2];
    // With root R and relative "" the pattern is "R\*"; with relative "a\b" it is "R\a\b\*", so
    // the separator is added only below the root.
    snprintf(pattern, sizeof pattern, "%s\\%s%s*", root, relative, relative[0] != '\0' ? "\\" : "");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    // A folder that cannot be searched is skipped without any output line.
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // Skipping "." and ".." keeps the recursion from revisiting the same folder or its parent
        // forever.
        if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
        char name[MAX_PATH * 2];
        snprintf(name, sizeof name, "%s%s%s", relative, relative[0] != '\0' ? "\\" : "", found.cFileName);
        // Output is depth-first: a folder's "dir=" line comes first, then its whole content, then
        // its next sibling.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            printf("dir=%s\n", name);
            ListFolder(root, name);
            continue;
        }
        char local[32];
        LocalTimeText(found.ftLastWriteTime, local, sizeof local);
        // The size is joined from its high and low 32-bit halves.
        unsigned long long size =
            (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        printf("file=%s\tsize=%llu\tattr=0x%02lx\tlocal=%s\n", name, size, found.dwFileAttributes, local);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

}  // namespace

int CommandTree(int argc, char** argv) {
    if (argc != 1) return 2;
    // Only existence is checked. A file path passes, and the search for "path\*" then lists
    // nothing.
    if (GetFileAttributesA(argv[0]) == INVALID_FILE_ATTRIBUTES) return Fail("no folder %s", argv[0]);
    ListFolder(argv[0], "");
    return 0;
}

int CommandFileInfo(int argc, char** argv) {
    if (argc != 1) return 2;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A missing path is a normal result (exists=0, status 0), not a failure.
    if (!GetFileAttributesExA(argv[0], GetFileExInfoStandard, &data)) {
        ReportNumber("exists", 0);
        return 0;
    }
    ReportNumber("exists", 1);
    ReportNumber("directory", (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0);
    ReportNumber("size", (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    char attr[16];
    snprintf(attr, sizeof attr, "0x%02lx", data.dwFileAttributes);
    Report("attr", attr);
    char local[32];
    LocalTimeText(data.ftLastWriteTime, local, sizeof local);
    Report("local", local);
    ReportNumber("utc", UnixSeconds(data.ftLastWriteTime));
    return 0;
}
