// Path operations on NUL-terminated ANSI paths in 260-byte buffers that the
// extraction uses and the setup shares: existence, the trailing backslash,
// the file-name offset, the cut at the last backslash and folder creation.
#pragma once

#include <cstdint>

// FileExists results.
constexpr int kPathExists = 0;
constexpr int kPathMissing = 2;

// CreatePathRecursive results.
constexpr int kCreateOk = 0;
constexpr int kCreateFailed = 2;
constexpr int kCreateInnerFailed = 3;

void AddTrailingBackslash(char* path);
uint16_t FileNameOffset(const char* path);
void CutAtLastBackslash(char* path);
int FileExists(const char* path);
int CreatePathRecursive(const char* folder);
