#include "pack/tree_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <system_error>

namespace pack {

namespace fs = std::filesystem;

namespace {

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

bool StatEntry(const std::string& path, TreeEntry* e) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    e->size = static_cast<uint64_t>(st.st_size);
    e->ftime = DosTimeFromUnix(static_cast<int64_t>(st.st_mtime));
    e->readOnly = (st.st_mode & S_IWUSR) == 0;
    return true;
}

bool CheckEntry(const TreeEntry& e, std::string* error) {
    if (e.name.size() > kMaxNameLength) {
        *error = "path longer than 259 bytes: " + e.name;
        return false;
    }
    if (e.size > kMaxMemberSize) {
        *error = "file larger than 2 GiB: " + e.name;
        return false;
    }
    return true;
}

bool ByName(const TreeEntry& a, const TreeEntry& b) {
    return a.name < b.name;  // std::string compares bytes as unsigned
}

}  // namespace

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

uint32_t DosTimeFromUnix(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm* local = std::localtime(&t);
    if (local == nullptr || local->tm_year < 80) return (1u << 5 | 1u) << 16;
    uint32_t date = static_cast<uint32_t>(((local->tm_year - 80) << 9) | ((local->tm_mon + 1) << 5) |
                                          local->tm_mday);
    uint32_t time = static_cast<uint32_t>((local->tm_hour << 11) | (local->tm_min << 5) |
                                          (local->tm_sec / 2));
    return (date << 16) | time;
}

bool ScanTree(const std::string& root, const std::vector<std::string>& excludes,
              TreeListing* listing, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        *error = "not a folder: " + root;
        return false;
    }
    fs::recursive_directory_iterator it(root, ec), end;
    if (ec) {
        *error = "cannot read folder " + root + ": " + ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            *error = "cannot read below " + root + ": " + ec.message();
            return false;
        }
        const fs::directory_entry& entry = *it;
        std::string relative = fs::relative(entry.path(), root, ec).generic_string();
        bool isFolder = entry.is_directory(ec);
        if (IsExcluded(excludes, relative)) {
            if (isFolder) it.disable_recursion_pending();
            continue;
        }
        if (!isFolder && !entry.is_regular_file(ec)) continue;
        TreeEntry e;
        e.name = ToArchiveName(relative);
        e.path = entry.path().string();
        if (!StatEntry(e.path, &e)) {
            *error = "cannot read " + e.path;
            return false;
        }
        if (isFolder) e.size = 0;
        if (!CheckEntry(e, error)) return false;
        (isFolder ? listing->folders : listing->files).push_back(e);
    }
    std::sort(listing->folders.begin(), listing->folders.end(), ByName);
    std::sort(listing->files.begin(), listing->files.end(), ByName);
    return true;
}

bool ApplyOrder(const std::vector<std::string>& orderLines, std::vector<TreeEntry>* files,
                std::string* error) {
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < files->size(); i++) index[(*files)[i].name] = i;
    std::vector<TreeEntry> ordered;
    std::vector<bool> taken(files->size(), false);
    for (std::string line : orderLines) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        std::string name = ToArchiveName(line);
        auto found = index.find(name);
        if (found == index.end()) {
            *error = "order file names a file that is not packed: " + line;
            return false;
        }
        if (taken[found->second]) continue;
        taken[found->second] = true;
        ordered.push_back((*files)[found->second]);
    }
    for (size_t i = 0; i < files->size(); i++) {
        if (!taken[i]) ordered.push_back((*files)[i]);
    }
    *files = std::move(ordered);
    return true;
}

}  // namespace pack
