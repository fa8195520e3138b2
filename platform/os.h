// The narrow layer through which the portable code reaches the operating
// system: file attributes, folder creation, file times and attributes, shared
// opening of buffered streams, file removal, the progress label and the error
// box. One implementation uses Win32, the other POSIX.
//
// Paths are NUL-terminated ANSI strings that use '\' as the separator, as the
// setup builds them; the POSIX side reads every '\' as '/'.
#pragma once

#include <cstdint>
#include <cstdio>

// The dialog that owns message boxes and the progress label (an HWND on Win32).
typedef void* OwnerWindow;

// Codes of OsCreateDirectory, with the values of the Win32 errors they mirror.
constexpr int kOsOk = 0;
constexpr int kOsPathNotFound = 3;      // ERROR_PATH_NOT_FOUND: a parent is missing
constexpr int kOsAlreadyExists = 183;   // ERROR_ALREADY_EXISTS
constexpr int kOsOtherError = 5;        // any other failure (reported as ERROR_ACCESS_DENIED)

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
// Returns false when the file cannot be opened or the time not set.
bool OsSetFileTimeFromDos(const char* path, uint32_t dosDateTime);

// Applies Win32 attribute bits to an existing file (on POSIX the read-only bit
// becomes the absence of write permission). Returns false on failure.
bool OsSetFileAttributes(const char* path, uint32_t attributes);

// Shows a text in a control of the owner dialog (the progress label).
void OsSetControlText(OwnerWindow owner, int controlId, const char* text);

// Shows a modal error box with an OK button, owned by the owner window.
void OsShowErrorBox(OwnerWindow owner, const char* text, const char* caption);
