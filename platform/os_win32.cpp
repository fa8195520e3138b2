// The platform layer on Win32. Without an owner window (the command-line tool
// and the tests) the progress label and the error box become lines on
// standard error, in the same form as on POSIX.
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
        return kOsPathNotFound;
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

void OsSetControlText(OwnerWindow owner, int controlId, const char* text) {
    if (owner == nullptr) {
        fputs(text, stderr);
        fputs("\n", stderr);
        return;
    }
    SetDlgItemTextA(static_cast<HWND>(owner), controlId, text);
}

void OsShowErrorBox(OwnerWindow owner, const char* text, const char* caption) {
    if (owner == nullptr) {
        // fputs keeps the formatting code of the C library out of the setup.
        fputs("error: ", stderr);
        fputs(caption, stderr);
        fputs(": ", stderr);
        fputs(text, stderr);
        fputs("\n", stderr);
        return;
    }
    MessageBoxA(static_cast<HWND>(owner), text, caption, MB_ICONERROR | MB_OK);
}
