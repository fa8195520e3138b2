// The checks that keep every member name usable where the setup installs it:
// Windows file-name rules, the code page the setup reads names in, names that
// Windows takes for one file, and the length of the install path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pack/codepage.h"
#include "pack/tree_scan.h"

namespace pack {

// The setup builds install paths in 260-byte buffers: the install folder (with
// its trailing backslash) and the member name must fit in 259 bytes.
constexpr size_t kMaxInstallPath = 259;
// Room kept for the install folder by default; "C:\Program Files (x86)\QX
// Tavrin\" takes 33 bytes, and users pick deeper folders.
constexpr size_t kDefaultInstallFolderAllowance = 100;

struct NameRules {
    const CodePage* codePage;
    size_t installFolderAllowance;
};

// Why one path component cannot be a Windows file name, or empty when it
// can. The component is UTF-8, as it comes from the source tree.
std::string ComponentProblem(const std::string& component);

// Converts every entry's name into the code page ('\' separators) and
// appends a one-line "PATH: reason" for each name that the setup could not
// install as it is. A problem of a folder is reported once, at the folder.
// Returns true when there are none.
bool ConvertAndCheckNames(TreeListing* listing, const NameRules& rules, std::vector<std::string>* problems);

}  // namespace pack
