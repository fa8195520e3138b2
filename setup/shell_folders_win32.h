// Full paths and the special folders of the shell, which the folder dialog,
// the place of the product's INI file and the shortcuts start from.
#pragma once

// Replaces the path by its full form; a failure (or a full form that would
// not fit in 260 bytes) leaves it unchanged.
void MakeFullPath(char* path);

// The path of a shell special folder (a CSIDL number) in 260 bytes; empty on
// failure.
void SpecialFolderPath(int csidl, char* out);
