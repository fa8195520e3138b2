// Where a member goes: the destination path built from the destination folder
// and the member's name, and the test that keeps every member inside that
// folder.
#pragma once

#include <cstddef>

// True when the member's name leads to a place inside the destination folder:
// not empty, no leading separator (root, UNC or device prefix), no colon
// (drive letter, stream name), no component made only of dots and blanks
// with two or more dots (which Windows reads as the parent folder), and no
// component that names a Windows device.
bool IsSafeMemberName(const char* name);

// True when one path component (length bytes, no separator inside) names a
// Windows device: CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, CONIN$ or
// CONOUT$, in any case, with or without an extension, with blanks before the
// dot. Windows opens the device for such a name in every folder.
bool IsWindowsDeviceName(const char* component, size_t length);

// Writes destDir followed by name into out (outSize bytes). When the result
// would not fit, out is left empty and false is returned: nothing is cut
// short into another name.
bool BuildDestinationPath(char* out, size_t outSize, const char* destDir, const char* name);

// Removes a file that the archive replaces or whose language pack is no
// longer selected. Windows refuses to remove a read-only file, and an earlier
// install leaves its read-only members so: the attribute is cleared first.
// Returns 0 on success.
int RemoveInstalledFile(const char* path);
