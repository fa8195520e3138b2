// The platform layer on Win32: files, folders, times and attributes through
// the Win32 calls, and streams opened with their sharing mode.
#include <windows.h>
#include <share.h>

#include <cstdio>

#include "platform/os.h"

bool OsPathExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int OsCreateDirectory(const char* path) {
    if (CreateDirectoryA(path, nullptr)) {
        return kOsOk;
    }
    DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        return kOsParentMissing;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        return kOsAlreadyExists;
    }
    return kOsOtherError;
}

FILE* OsOpenShared(const char* path, const char* mode, int shareIndex) {
    int share = _SH_DENYNO;
    if (shareIndex == 0) {
        share = _SH_DENYRW;
    } else if (shareIndex == 1) {
        share = _SH_DENYWR;
    }
    return _fsopen(path, mode, share);
}

// The setup reads its archive through the stream's own buffer.
const uint8_t* OsMapFile(FILE* stream, size_t* size) {
    (void)stream;
    (void)size;
    return nullptr;
}

void OsUnmapFile(const uint8_t* view, size_t size) {
    (void)view;
    (void)size;
}

int OsRemoveFile(const char* path) {
    return remove(path);
}

// Keeps creation and last-access times; the DOS time is local and becomes UTC.
bool OsSetFileTimeFromDos(const char* path, uint32_t dosDateTime) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool done = false;
    FILETIME created;
    FILETIME accessed;
    FILETIME written;
    if (GetFileTime(file, &created, &accessed, &written)) {
        FILETIME local;
        if (DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16),
                                  static_cast<WORD>(dosDateTime & 0xFFFF), &local) &&
            LocalFileTimeToFileTime(&local, &written)) {
            done = SetFileTime(file, &created, &accessed, &written) != 0;
        }
    }
    CloseHandle(file);
    return done;
}

bool OsSetFileAttributes(const char* path, uint32_t attributes) {
    return SetFileAttributesA(path, attributes) != 0;
}

// Large pages on Windows need a privilege that a setup does not hold.
void OsAdviseLargePages(void* block, size_t size) {
    (void)block;
    (void)size;
}
