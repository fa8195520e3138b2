// Collects the folders and files below a root folder in archive order: names
// relative to the root with '\' separators, sorted byte-wise, excluded paths
// left out, and optionally an explicit order for the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

constexpr uint64_t kMaxMemberSize = 0x7FFFFFFF;  // archive positions are signed 32-bit
constexpr size_t kMaxNameLength = 259;

struct TreeEntry {
    std::string name;      // relative, '\' separators
    std::string path;      // as the operating system takes it
    uint64_t size;
    uint32_t ftime;        // local MS-DOS date-time of the last modification
    bool readOnly;
};

struct TreeListing {
    std::vector<TreeEntry> folders;
    std::vector<TreeEntry> files;
};

// Glob match: '*' any run of characters (separators included), '?' one
// character, '[...]' a set with ranges and a leading '!' or '^' for negation.
bool GlobMatch(const char* pattern, const char* text);

// A path is excluded when a pattern matches its relative name (with '/'
// separators) or its last component.
bool IsExcluded(const std::vector<std::string>& patterns, const std::string& relative);

// Fills listing; returns false with a one-line message in *error.
bool ScanTree(const std::string& root, const std::vector<std::string>& excludes,
              TreeListing* listing, std::string* error);

// Puts the files named in orderLines (one relative path per line, '/' or '\',
// blank lines ignored) first in that order; the rest follow sorted. Returns
// false with a message when a line names no file of the listing.
bool ApplyOrder(const std::vector<std::string>& orderLines, std::vector<TreeEntry>* files,
                std::string* error);

// Local MS-DOS date-time of a Unix time; times before 1980 become 1980-01-01.
uint32_t DosTimeFromUnix(int64_t seconds);

}  // namespace pack
