// Thin wrappers over the buffered file streams that the reader, the data
// source and sink and the member extraction share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int kSeekFromStart = SEEK_SET;
constexpr int kSeekFromCurrent = SEEK_CUR;
constexpr int kSeekFromEnd = SEEK_END;

FILE* OpenShared(const char* path, const char* mode, int shareIndex);
void CloseStream(FILE* stream);
size_t ReadBytes(FILE* stream, void* buffer, size_t n);
size_t WriteBytes(FILE* stream, const void* buffer, size_t n);  // 0 when stream is null
int SeekStream(FILE* stream, int32_t offset, int origin);
int32_t StreamPosition(FILE* stream);
