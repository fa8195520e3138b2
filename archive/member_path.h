// Where a member goes: the destination path built from the destination folder
// and the member's name, and the test that keeps every member inside that
// folder.
#pragma once

#include <cstddef>

// True when the member's name leads to a place inside the destination folder:
// not empty, no leading separator (root, UNC or device prefix), no colon
// (drive letter, stream name), and no component made only of dots and blanks
// with two or more dots (which Windows reads as the parent folder).
bool IsSafeMemberName(const char* name);

// Writes destDir followed by name into out (outSize bytes). When the result
// would not fit, out is left empty and false is returned: nothing is cut
// short into another name.
bool BuildDestinationPath(char* out, size_t outSize, const char* destDir, const char* name);
