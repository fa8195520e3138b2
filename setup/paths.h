// The setup's path operations on NUL-terminated ANSI paths in 260-byte
// buffers, beside the ones it shares with the extraction.
#pragma once

#include <cstdint>

#include "archive/file_paths.h"

// AppendBounded results.
constexpr int kAppendWhole = 0;
constexpr int kAppendTruncated = 111;
constexpr int kAppendNoRoom = 123;

void CutAtLastSeparator(char* path);
int AppendBounded(char* buffer, const char* text, uint32_t size);

// True for a folder that names its place without reference to a current
// drive or folder: a drive letter followed by a separator ("C:\...") or a
// UNC path ("\\server\share..."). "Tavrin", "C:Tavrin" and "\\Tavrin" are not.
bool IsAbsoluteFolder(const char* folder);
