/*
 * Walks a root folder depth-first and fills a TreeListing with its folders and files, or a
 * ScanReport with "PATH: reason" lines. Walker reads each folder whole, sorts it, and drops
 * excluded relative paths before it reads any entry's status. It then sends links, folders and
 * regular files to their handlers and refuses anything else. chain_ holds the canonical folders
 * currently open, so a folder that leads back into one of them is caught as a loop, and
 * rootCanonical_ bounds followed links. ScanTree sorts both lists byte-wise after the walk,
 * ApplyOrder can then move named files first, and DosTimeFromUnix packs each stat time.
 */
#include "pack/tree_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <system_error>

namespace pack {

namespace fs = std::filesystem;

namespace {

// Called with *pattern on '['; afterwards *pattern is just past the closing ']', or on the
// terminating '\0' if the set is never closed. Because of `first`, a ']' right after '[' or after
// the negation mark is a member, not the end. Example: "[!a-c]" against 'b' finds the range, so it
// returns found != negate, which is false.
bool SetMatches(const char** pattern, char c) {
    const char* p = *pattern + 1;
    bool negate = *p == '!' || *p == '^';
    if (negate) p++;
    bool found = false;
    bool first = true;
    while (*p != '\0' && (*p != ']' || first)) {
        if (p[1] == '-' && p[2] != '\0' && p[2] != ']') {
            if (c >= p[0] && c <= p[2]) found = true;
            p += 3;
        } else {
            if (c == *p) found = true;
            p++;
        }
        first = false;
    }
    *pattern = *p == ']' ? p + 1 : p;
    return found != negate;
}

std::string ToArchiveName(const std::string& relative) {
    std::string name = relative;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// u8string yields char8_t, so its bytes are copied one by one into a plain std::string.
std::string Utf8Of(const fs::path& p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

bool ByRelative(const TreeEntry& a, const TreeEntry& b) {
    return a.relative < b.relative;  // std::string compares bytes as unsigned
}

const char* KindText(fs::file_type type) {
    switch (type) {
        case fs::file_type::fifo:
            return "a named pipe (FIFO)";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::block:
            return "a block device";
        case fs::file_type::character:
            return "a character device";
        default:
            return "a special file";
    }
}

// localtime returns null for a time it cannot convert, and the text then says so instead of
// showing a date.
std::string FormatLocalDate(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm* local = std::localtime(&t);
    if (local == nullptr) return "an unrepresentable date";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local->tm_year + 1900, local->tm_mon + 1,
                  local->tm_mday);
    return text;
}

// True when p is base or lies below it; both canonical.
bool IsWithin(const fs::path& p, const fs::path& base) {
    // Compares whole components, not characters: base /r/b holds /r/b/c and /r/b itself, but not
    // /r/bc, and not /r, because /r runs out of components first.
    auto b = base.begin(), i = p.begin();
    for (; b != base.end(); ++b, ++i) {
        if (i == p.end() || *i != *b) return false;
    }
    return true;
}

class Walker {
public:
    Walker(const std::string& root, const ScanOptions& options, TreeListing* listing, ScanReport* report)
        : root_(root), options_(options), listing_(listing), report_(report) {}

    // The canonical root seeds chain_, so a link back to the root counts as a loop. The walk
    // itself starts from root_ as given, so entry paths keep the user's form.
    bool Run() {
        std::error_code ec;
        if (!fs::is_directory(root_, ec)) {
            Problem(root_, "not a folder");
            return false;
        }
        fs::path canonicalRoot = fs::canonical(root_, ec);
        if (ec) {
            Problem(root_, "cannot resolve the folder: " + ec.message());
            return false;
        }
        rootCanonical_ = canonicalRoot;
        chain_.push_back(canonicalRoot);
        Walk(fs::path(root_), "");
        return report_->problems.empty();
    }

private:
    // Adds a '/' unless root_ already ends in a separator: roots "src" and "src/" with relative
    // "a/b" both give "src/a/b".
    std::string Shown(const std::string& relative) const {
        std::string shown = root_;
        if (shown.empty() || (shown.back() != '/' && shown.back() != '\\')) shown += '/';
        return shown + relative;
    }

    void Problem(const std::string& shown, const std::string& reason) {
        report_->problems.push_back(shown + ": " + reason);
    }

    // Walks the folder at realDir, whose entries appear under prefix.
    void Walk(const fs::path& realDir, const std::string& prefix) {
        std::error_code ec;
        fs::directory_iterator it(realDir, ec), end;
        if (ec) {
            Problem(Shown(prefix), "cannot read the folder: " + ec.message());
            return;
        }
        std::vector<fs::directory_entry> entries;
        // The whole listing is gathered before any entry is visited, so an iteration error reports
        // the folder once and adds none of its entries.
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            entries.push_back(*it);
        }
        if (ec) {
            Problem(Shown(prefix), "cannot read the folder: " + ec.message());
            return;
        }
        // Sorting makes the visiting order, and so the order of problems and warnings, the same on
        // every host.
        std::sort(
            entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
        for (const fs::directory_entry& entry : entries) Visit(entry, prefix);
    }

    void Visit(const fs::directory_entry& entry, const std::string& prefix) {
        std::string component = Utf8Of(entry.path().filename());
        std::string relative = prefix.empty() ? component : prefix + "/" + component;
        // Exclusions see the entry's own name, links included, before anything
        // is resolved or read.
        if (IsExcluded(options_.excludes, relative)) return;
        std::string shown = Shown(relative);
        std::error_code ec;
        // symlink_status classifies the entry itself, so a link is seen as a link and not as its
        // target.
        fs::file_status own = entry.symlink_status(ec);
        if (ec) {
            Problem(shown, "cannot read: " + ec.message());
            return;
        }
        if (fs::is_symlink(own)) {
            FollowLink(entry.path(), relative, shown);
        } else if (fs::is_directory(own)) {
            fs::path real = fs::canonical(entry.path(), ec);
            if (ec) {
                Problem(shown, "cannot resolve the folder: " + ec.message());
                return;
            }
            AddFolder(entry.path(), real, relative, shown);
        } else if (fs::is_regular_file(own)) {
            AddEntry(entry.path(), relative, shown, false);
        } else {
            Problem(shown, std::string("is ") + KindText(own.type()) + ", which cannot be packed");
        }
    }

    void FollowLink(const fs::path& link, const std::string& relative, const std::string& shown) {
        std::error_code ec;
        // The link's written text is only used in messages; when it cannot be read, "?" is shown.
        fs::path written = fs::read_symlink(link, ec);
        std::string to = ec ? std::string("?") : Utf8Of(written);
        if (!options_.followLinks) {
            Problem(shown, "is a symbolic link (to " + to +
                               "); remove it, exclude it, or pack its target with --follow-links");
            return;
        }
        // canonical resolves the whole chain of links, so a cycle shows up as
        // too_many_symbolic_link_levels and any other failure is reported as dangling.
        fs::path target = fs::canonical(link, ec);
        if (ec == std::errc::too_many_symbolic_link_levels) {
            Problem(shown, "symbolic link loop (to " + to + ")");
            return;
        }
        if (ec) {
            Problem(shown, "dangling symbolic link (to " + to + "): " + ec.message());
            return;
        }
        // Both paths are canonical, so the test cannot be fooled by ".." components or by links
        // along the way.
        if (!options_.followOutsideLinks && !IsWithin(target, rootCanonical_)) {
            Problem(shown, "symbolic link leads outside the folder (to " + Utf8Of(target) +
                               "); pack such targets with --follow-outside-links");
            return;
        }
        fs::file_status status = fs::status(target, ec);
        if (ec) {
            Problem(shown, "cannot read the link's target " + Utf8Of(target) + ": " + ec.message());
        } else if (fs::is_directory(status)) {
            // The target is both read and walked, but its entries are listed under the link's own
            // relative name.
            AddFolder(target, target, relative, shown);
        } else if (fs::is_regular_file(status)) {
            AddEntry(target, relative, shown, false);
        } else {
            Problem(shown, "symbolic link to " + std::string(KindText(status.type())) + " (" + to +
                               "), which cannot be packed");
        }
    }

    // A folder whose walk would reach a folder being walked already (itself
    // or one that holds it) would never end: that is a link loop.
    void AddFolder(const fs::path& path, const fs::path& real, const std::string& relative,
                   const std::string& shown) {
        // A loop is any open folder lying within real, meaning real is that folder or one of its
        // ancestors. With chain /r and /r/a, a link to /r is refused, while a link to /r/a/b is
        // walked.
        for (const fs::path& open : chain_) {
            if (IsWithin(open, real)) {
                Problem(shown,
                        "symbolic link loop: leads back to " + Utf8Of(real) + ", which holds this entry");
                return;
            }
        }
        // The folder's own entry must stat first; if it fails, the contents are not walked.
        if (!AddEntry(path, relative, shown, true)) return;
        // The push and pop keep only the current ancestors on chain_, so two sibling links to the
        // same folder are not taken for a loop.
        chain_.push_back(real);
        Walk(path, relative);
        chain_.pop_back();
    }

    bool AddEntry(const fs::path& path, const std::string& relative, const std::string& shown, bool folder) {
        TreeEntry e;
        e.relative = relative;
        e.name = ToArchiveName(relative);
        e.path = path.string();
        e.shown = shown;
        struct stat st;
        // stat follows links, so a followed link gets its target's size, mode and time.
        if (::stat(e.path.c_str(), &st) != 0) {
            Problem(shown, "cannot read its size and date");
            return false;
        }
        e.size = folder ? 0 : static_cast<uint64_t>(st.st_size);
        // Read-only means the owner write bit is clear; other permission bits are ignored.
        e.readOnly = (st.st_mode & S_IWUSR) == 0;
        DateRange range;
        int64_t mtime = static_cast<int64_t>(st.st_mtime);
        // setMtime alone replaces every time. With clampMtime, only newer times are replaced:
        // given mtime 1000, a file at 1500 gets 1000 and a file at 900 keeps 900.
        if (options_.setMtime && (!options_.clampMtime || mtime > options_.mtime)) mtime = options_.mtime;
        e.ftime = DosTimeFromUnix(mtime, &range);
        if (range != DateRange::kInside) {
            std::string date = FormatLocalDate(mtime);
            if (options_.strictDates) {
                Problem(shown, "date " + date + " lies outside 1980..2107, which the archive cannot store");
            } else {
                report_->warnings.push_back(
                    shown + ": date " + date + " lies outside 1980..2107; stored as " +
                    (range == DateRange::kBefore1980 ? "1980-01-01 00:00:00" : "2107-12-31 23:59:58"));
            }
        }
        if (e.size > kMaxMemberSize) {
            Problem(shown, "file larger than 2147483647 bytes, the most a member can hold");
            return false;
        }
        (folder ? listing_->folders : listing_->files).push_back(e);
        return true;
    }

    std::string root_;
    const ScanOptions& options_;
    TreeListing* listing_;
    ScanReport* report_;
    fs::path rootCanonical_;
    std::vector<fs::path> chain_;  // canonical folders being walked, the root first
};

}  // namespace

// A run of '*' collapses to one. A trailing '*' matches the rest, and otherwise each non-empty
// suffix of text is tried against the rest of the pattern. Example: "*.txt" against "a.txt" fails
// at "a.txt" and succeeds at ".txt".
bool GlobMatch(const char* pattern, const char* text) {
    while (*pattern != '\0') {
        if (*pattern == '*') {
            while (*pattern == '*') pattern++;
            if (*pattern == '\0') return true;
            for (const char* t = text; *t != '\0'; t++) {
                if (GlobMatch(pattern, t)) return true;
            }
            return false;
        }
        // Text ran out while the pattern still needs a character.
        if (*text == '\0') return false;
        if (*pattern == '[') {
            if (!SetMatches(&pattern, *text)) return false;
        } else {
            if (*pattern != '?' && *pattern != *text) return false;
            pattern++;
        }
        text++;
    }
    return *text == '\0';
}

bool IsExcluded(const std::vector<std::string>& patterns, const std::string& relative) {
    size_t slash = relative.rfind('/');
    std::string base = slash == std::string::npos ? relative : relative.substr(slash + 1);
    for (const std::string& p : patterns) {
        if (GlobMatch(p.c_str(), relative.c_str()) || GlobMatch(p.c_str(), base.c_str())) return true;
    }
    return false;
}

uint32_t DosTimeFromUnix(int64_t seconds, DateRange* range) {
    // The date goes in the high 16 bits (years since 1980 in bits 9..15, month in 5..8, day in
    // 0..4) and the time in the low 16 bits (hour in 11..15, minute in 5..10, seconds/2 in 0..4).
    // kLast's 29 stands for second 58.
    constexpr uint32_t kFirst = ((0u << 9 | 1u << 5 | 1u) << 16);
    constexpr uint32_t kLast = ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
    DateRange where = DateRange::kInside;
    uint32_t result;
    std::time_t t = static_cast<std::time_t>(seconds);
    // When time_t cannot hold seconds, localtime is skipped, and the sign alone decides which end
    // the value is clamped to.
    std::tm* local = static_cast<int64_t>(t) == seconds ? std::localtime(&t) : nullptr;
    if (local == nullptr) {
        where = seconds < 0 ? DateRange::kBefore1980 : DateRange::kAfter2107;
    } else if (local->tm_year < 80) {
        where = DateRange::kBefore1980;
    } else if (local->tm_year > 207) {
        where = DateRange::kAfter2107;
    }
    if (where == DateRange::kBefore1980) {
        result = kFirst;
    } else if (where == DateRange::kAfter2107) {
        result = kLast;
    } else {
        uint32_t date =
            static_cast<uint32_t>(((local->tm_year - 80) << 9) | ((local->tm_mon + 1) << 5) | local->tm_mday);
        // A leap second (tm_sec 60) would fill the 5-bit field past 29.
        int second = local->tm_sec > 59 ? 59 : local->tm_sec;
        // Example: 13:45:17 packs as (13<<11)|(45<<5)|8, since the field only holds even seconds.
        uint32_t time = static_cast<uint32_t>((local->tm_hour << 11) | (local->tm_min << 5) | (second / 2));
        result = (date << 16) | time;
    }
    if (range != nullptr) *range = where;
    return result;
}

bool ScanTree(const std::string& root, const ScanOptions& options, TreeListing* listing, ScanReport* report) {
    Walker walker(root, options, listing, report);
    bool ok = walker.Run();
    // Sorting happens even when the walk failed, so a partial listing is still in byte order.
    std::sort(listing->folders.begin(), listing->folders.end(), ByRelative);
    std::sort(listing->files.begin(), listing->files.end(), ByRelative);
    return ok;
}

bool ApplyOrder(const std::vector<std::string>& orderLines, std::vector<TreeEntry>* files,
                std::string* error) {
    std::map<std::string, size_t> index;
    // Keys are the '/'-separated relative names; order lines are turned into the same form below.
    for (size_t i = 0; i < files->size(); i++) index[(*files)[i].relative] = i;
    std::vector<TreeEntry> ordered;
    std::vector<bool> taken(files->size(), false);
    for (std::string line : orderLines) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        std::replace(line.begin(), line.end(), '\\', '/');
        auto found = index.find(line);
        if (found == index.end()) {
            *error = "order file names a file that is not packed: " + line;
            // Returning here leaves *files as it was.
            return false;
        }
        // A file named twice keeps the place of its first line.
        if (taken[found->second]) continue;
        taken[found->second] = true;
        ordered.push_back((*files)[found->second]);
    }
    // Unnamed files follow in their existing order.
    for (size_t i = 0; i < files->size(); i++) {
        if (!taken[i]) ordered.push_back((*files)[i]);
    }
    *files = std::move(ordered);
    return true;
}

}  // namespace pack
