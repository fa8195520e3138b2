// Path operations on NUL-terminated ANSI paths in 260-byte buffers.
#pragma once

#include <cstdint>

// FileExists results.
constexpr int kPathExists = 0;
constexpr int kPathMissing = 2;

// CreatePathRecursive results.
constexpr int kCreateOk = 0;
constexpr int kCreateFailed = 2;
constexpr int kCreateInnerFailed = 3;

// AppendBounded results.
constexpr int kAppendWhole = 0;
constexpr int kAppendTruncated = 111;
constexpr int kAppendNoRoom = 123;

void AddTrailingBackslash(char* path);
uint16_t FileNameOffset(const char* path);
void CutAtLastBackslash(char* path);
void CutAtLastSeparator(char* path);
int AppendBounded(char* buffer, const char* text, uint32_t size);
int FileExists(const char* path);
int CreatePathRecursive(const char* folder);

// True for a folder that names its place without reference to a current
// drive or folder: a drive letter followed by a separator ("C:\...") or a
// UNC path ("\\server\share..."). "Tavrin", "C:Tavrin" and "\\Tavrin" are not.
bool IsAbsoluteFolder(const char* folder);
