// The narrow layer through which the portable code reaches the operating
// system: file existence, folder creation, file times and attributes, shared
// opening of buffered streams and file removal. One implementation uses Win32,
// the other POSIX. Nothing here shows anything: what the user sees reaches the
// program through the extraction's hooks (archive/hooks.h).
//
// Paths are NUL-terminated ANSI strings that use '\' as the separator, as the
// setup builds them; the POSIX side reads every '\' as '/'.
#pragma once

#include <cstdint>
#include <cstdio>

// Codes of OsCreateDirectory.
constexpr int kOsOk = 0;
constexpr int kOsParentMissing = 1;  // a folder above it does not exist
constexpr int kOsAlreadyExists = 2;  // something exists at the path
constexpr int kOsOtherError = 3;     // any other failure

// Obtains a zero-filled heap block (a run's context, window and buffers);
// null when the memory cannot be had. Released with OsRelease.
void* OsAllocateZeroed(size_t size);
void OsRelease(void* block);

// For tests: after `count` more allocations every OsAllocateZeroed fails,
// until a negative count lifts the limit.
void OsLimitAllocations(int32_t count);

// A hint that a block not yet written is read and written at random all over:
// the system may back it with large pages, sparing most address-translation
// misses. The block should start and end on kOsLargePageSize boundaries.
// Has no effect where the system offers no such hint.
constexpr size_t kOsLargePageSize = 0x200000;
void OsAdviseLargePages(void* block, size_t size);

// A read-only view of the whole of a file open for reading, so that a reader
// takes its bytes straight from the system's file cache instead of having them
// copied into a buffer first. Null (and nothing to release) for an empty file,
// anything but a regular file, or where the system offers no such view; the
// caller then reads the stream. The view stays valid until OsUnmapFile, also
// after the stream is closed. A file cut short meanwhile by another program
// ends the process when the view is read past its new end: it says so in one
// line on stderr and exits with status 1. *size receives the view's length.
const uint8_t* OsMapFile(FILE* stream, size_t* size);
void OsUnmapFile(const uint8_t* view, size_t size);

// FILE_ATTRIBUTE_NORMAL: no attribute set, read-only cleared.
constexpr uint32_t kOsAttributeNormal = 0x80;

// True when something (file or folder) exists at the path.
bool OsPathExists(const char* path);

// Creates one folder with default rights; returns kOsOk or an error code above.
int OsCreateDirectory(const char* path);

// Opens a buffered stream with a C mode text. shareIndex 0: other openers may
// not read; 1: they may not write; 2 or 3: no restriction. Null on failure,
// also when a mode that writes meets an existing read-only file.
FILE* OsOpenShared(const char* path, const char* mode, int shareIndex);

// Removes a file; 0 on success. A read-only file is refused, as Windows
// refuses it.
int OsRemoveFile(const char* path);

// Replaces the last-write time of an existing file with an MS-DOS date-time
// (date in the high 16 bits, time in the low 16), taken as local time.
// Returns false when the file cannot be opened for writing (as a read-only
// file cannot) or the time not set.
bool OsSetFileTimeFromDos(const char* path, uint32_t dosDateTime);

// Applies Win32 attribute bits to an existing file (on POSIX the read-only bit
// becomes the absence of write permission). Returns false on failure.
bool OsSetFileAttributes(const char* path, uint32_t attributes);
