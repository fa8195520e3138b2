// Collects the folders and files below a root folder in archive order: every
// entry under its own path relative to the root, sorted byte-wise, excluded
// paths left out, and optionally an explicit order for the files. Symbolic
// links and special files are refused unless asked for; a followed link is
// packed under its own name and never leads outside the root unless that is
// asked for too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

constexpr uint64_t kMaxMemberSize = 0x7FFFFFFF;  // archive positions are signed 32-bit

struct TreeEntry {
    std::string name;  // in the archive: code-page bytes, '\' separators
    std::string path;  // where the data is read, as the operating system takes it
    uint64_t size;
    uint32_t ftime;  // local MS-DOS date-time of the last modification
    bool readOnly;
    std::string relative;  // below the root, UTF-8, '/' separators
    std::string shown;     // the path under the root as the user gave it, for messages
};

struct TreeListing {
    std::vector<TreeEntry> folders;
    std::vector<TreeEntry> files;
};

struct ScanOptions {
    std::vector<std::string> excludes;
    bool followLinks = false;         // pack a link's target under the link's name
    bool followOutsideLinks = false;  // ... also when the target lies outside the root
    bool strictDates = false;         // refuse dates outside 1980..2107 instead of clamping
    // A fixed time for every entry (seconds since 1970), or with clampMtime
    // only for entries newer than it: the same folder then packs to the same
    // bytes whenever it was checked out.
    bool setMtime = false;
    bool clampMtime = false;
    int64_t mtime = 0;
};

// What a scan found wrong (each "PATH: reason", one line) and what it only
// warns about. The listing is usable only when problems is empty.
struct ScanReport {
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
};

// Glob match: '*' any run of characters (separators included), '?' one
// character, '[...]' a set with ranges and a leading '!' or '^' for negation.
bool GlobMatch(const char* pattern, const char* text);

// A path is excluded when a pattern matches its relative name (with '/'
// separators) or its last component.
bool IsExcluded(const std::vector<std::string>& patterns, const std::string& relative);

// Fills listing and report; returns false when report->problems is not empty.
// Entry names are the relative paths with '\' separators, not yet converted
// to a code page (see member_names.h).
bool ScanTree(const std::string& root, const ScanOptions& options, TreeListing* listing, ScanReport* report);

// Puts the files named in orderLines (one relative path per line, '/' or '\',
// blank lines ignored) first in that order; the rest follow in their order.
// Returns false with a message when a line names no file of the listing.
bool ApplyOrder(const std::vector<std::string>& orderLines, std::vector<TreeEntry>* files,
                std::string* error);

enum class DateRange { kInside, kBefore1980, kAfter2107 };

// Local MS-DOS date-time of a Unix time. Times the format cannot hold are
// clamped to its first (1980-01-01 00:00:00) or last (2107-12-31 23:59:58)
// value, and *range says which; they never wrap.
uint32_t DosTimeFromUnix(int64_t seconds, DateRange* range = nullptr);

}  // namespace pack
