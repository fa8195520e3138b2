// The extraction as the setup runs it: the core's install run with the
// product's selection rules, the "Cannot install file." box and the progress
// label of the dialog.
#pragma once

#include <windows.h>

// Installs the archive appended to the file at archivePath into destDir
// (changed in place: a trailing backslash is added, so it needs room for one
// more byte). Returns the run's result code, 0 when every selected member was
// installed and verified.
int ExtractArchive(HWND owner, const char* archivePath, char* destDir);
