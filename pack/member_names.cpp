/*
 * Checks each member name of a tree listing against Windows naming rules, converts it from UTF-8
 * into the setup's code page, and refuses names that clash by case or overflow the install path.
 * ConvertAndCheckNames walks folders and files together in path order and calls ComponentProblem
 * on each entry's last component. It records refused paths so that entries below them are skipped
 * without a message of their own. Accepted entries get their converted, backslash-separated name
 * in `name`, and both lists end sorted by that stored name.
 */
#include "pack/member_names.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "archive/member_path.h"

namespace pack {

namespace {

// Formats a code point for messages with at least four hex digits: 0xE9 gives "U+00E9" and 0x1F600
// gives "U+1F600"; 16 bytes hold any 32-bit value.
std::string CodePointText(uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// The part after the last '/' of a relative path, or the whole path when it has none: "a/b/c.txt"
// gives "c.txt".
std::string LastComponent(const std::string& relative) {
    size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// The index of the last backslash equals the parent's length without its trailing separator:
// dir\sub\f.txt gives 7, and a top-level name gives 0.
size_t ParentLength(const std::string& name) {
    size_t backslash = name.rfind('\\');
    return backslash == std::string::npos ? 0 : backslash;
}

// COM and LPT with a superscript digit (¹ ² ³, which the Latin code pages
// hold) name devices too. The component is UTF-8.
bool IsSuperscriptDevice(const std::string& component) {
    // The base name stops at the first dot, and blanks before that point are not counted, so an
    // extension or trailing blanks do not hide the device.
    size_t base = component.find('.');
    if (base == std::string::npos) base = component.size();
    while (base > 0 && component[base - 1] == ' ') base--;
    // Three letters plus the two bytes of the digit compared below make five.
    if (base != 5) return false;
    std::string prefix = component.substr(0, 3);
    // ASCII-only upper-casing, so "com" and "Lpt" match as well.
    for (char& c : prefix) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    std::string digit = component.substr(3, 2);
    return (prefix == "COM" || prefix == "LPT") &&
           (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3");
}

}  // namespace

// Returns the first problem found, in this order: empty, dot names, each byte for control
// characters, backslash and reserved punctuation, then the last byte, then device names. Bytes at
// 0x80 and above pass the loop, so non-ASCII letters are left to the code-page conversion.
std::string ComponentProblem(const std::string& component) {
    if (component.empty()) return "empty name";
    if (component == "." || component == "..") return "name \"" + component + "\" means a folder itself";
    for (unsigned char c : component) {
        if (c < 0x20) {
            char text[8];
            // Two hex digits: a tab byte is shown as 0x09.
            std::snprintf(text, sizeof text, "0x%02X", c);
            return std::string("name holds the control character ") + text + ", which Windows does not allow";
        }
        if (c == '\\') return "name holds a backslash, which Windows reads as a folder separator";
        if (std::string("<>:\"|?*").find(static_cast<char>(c)) != std::string::npos) {
            return std::string("name holds '") + static_cast<char>(c) +
                   "', which Windows does not allow in file names";
        }
    }
    // The empty case returned above, so back() has a byte to read.
    char last = component.back();
    if (last == '.') return "name ends with a dot, which Windows drops";
    if (last == ' ') return "name ends with a blank, which Windows drops";
    if (IsWindowsDeviceName(component.c_str(), component.size()) || IsSuperscriptDevice(component)) {
        return "name is a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9), with any extension";
    }
    return "";
}

bool ConvertAndCheckNames(TreeListing* listing, const NameRules& rules, std::vector<std::string>* problems) {
    // Problems are appended, so success is judged against the count on entry, not on an empty
    // vector.
    size_t before = problems->size();
    const CodePage& cp = *rules.codePage;
    std::string cpText = std::to_string(cp.number);
    std::vector<TreeEntry*> all;
    for (TreeEntry& e : listing->folders) all.push_back(&e);
    for (TreeEntry& e : listing->files) all.push_back(&e);
    // Folders first, by path, so that a folder's problem is seen before the
    // entries below it.
    std::sort(all.begin(), all.end(),
              [](const TreeEntry* a, const TreeEntry* b) { return a->relative < b->relative; });

    // Used as a set: only membership is read.
    std::map<std::string, int> bad;  // relative paths of refused entries
    // Looks up every proper ancestor: for "a/b/c" it checks "a", then "a/b". A parent's path is a
    // prefix of its child's and sorts first, so its verdict is known when the child is reached.
    auto belowRefused = [&](const std::string& relative) {
        for (size_t slash = relative.find('/'); slash != std::string::npos;
             slash = relative.find('/', slash + 1)) {
            if (bad.count(relative.substr(0, slash)) != 0) return true;
        }
        return false;
    };
    std::map<std::string, const TreeEntry*> byKey;  // case-folded name -> first entry
    for (TreeEntry* entry : all) {
        TreeEntry& e = *entry;
        // The entry is marked refused as well, so its own descendants are skipped in turn.
        if (belowRefused(e.relative)) {
            bad[e.relative] = 1;
            continue;
        }
        std::string reason = ComponentProblem(LastComponent(e.relative));
        std::string converted;
        if (reason.empty()) {
            uint32_t badCode = 0;
            // The whole relative path is converted, not just the last component, so the stored
            // name is the full path in the code page.
            ConvertResult r = ConvertFromUtf8(cp, e.relative, &converted, &badCode);
            if (r == ConvertResult::kBadUtf8) {
                reason = "name is not valid UTF-8";
            } else if (r == ConvertResult::kUnmappable) {
                reason =
                    "name cannot be written in code page " + cpText + " (character " + CodePointText(badCode);
                if (badCode >= 0x300 && badCode <= 0x36F)
                    reason += ", a combining mark: use the precomposed letter";
                reason += "); choose another --codepage or rename it";
            }
        }
        if (!reason.empty()) {
            problems->push_back(e.shown + ": " + reason);
            bad[e.relative] = 1;
            continue;
        }
        std::replace(converted.begin(), converted.end(), '/', '\\');
        e.name = converted;

        // Example: an allowance of 100 and a 170-byte name give 270, over 259.
        size_t total = rules.installFolderAllowance + e.name.size();
        bool parentFits = rules.installFolderAllowance + ParentLength(e.name) <= kMaxInstallPath;
        // Reported here when its parent part still fits or there is none: with allowance 100 and
        // the last backslash at 150, 100 + 150 = 250 stays within 259, so this entry itself is
        // named.
        if (total > kMaxInstallPath && (parentFits || ParentLength(e.name) == 0)) {
            problems->push_back(e.shown + ": install path too long: " + std::to_string(e.name.size()) +
                                " bytes of name + " + std::to_string(rules.installFolderAllowance) +
                                " bytes allowed for the install folder = " + std::to_string(total) + " > " +
                                std::to_string(kMaxInstallPath) +
                                "; shorten it or lower --install-folder-allowance");
            bad[e.relative] = 1;
            continue;
        }
        if (total > kMaxInstallPath) {
            bad[e.relative] = 1;  // its folder is reported already
            continue;
        }
        // The key folds the whole converted path; the first entry seen keeps it.
        std::string key = CaseFoldKey(cp, e.name);
        auto found = byKey.find(key);
        if (found != byKey.end()) {
            // Both are in one folder: a folder that collided was refused
            // above, and the entries below it are passed over.
            problems->push_back(e.shown + ": name differs only by case from " + found->second->shown +
                                ", and Windows takes both for one file");
            bad[e.relative] = 1;
            continue;
        }
        byKey[key] = &e;
        if (!IsSafeMemberName(e.name.c_str())) {
            problems->push_back(e.shown + ": name is not a safe member name");
            bad[e.relative] = 1;
        }
    }
    // Byte-wise order of the names as they are stored.
    auto byName = [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; };
    // The stored names are in the code page, so this order can differ from the path order used
    // above.
    std::sort(listing->folders.begin(), listing->folders.end(), byName);
    std::sort(listing->files.begin(), listing->files.end(), byName);
    // True only when this call appended nothing.
    return problems->size() == before;
}

}  // namespace pack
