// The setup's own path operations on NUL-terminated ANSI paths in
// caller-owned 260-byte buffers: the separator cut of the folder dialog, the
// bounded append and the absolute-folder test.
#include "setup/paths.h"

#include <cstring>

#include "archive/reader.h"

// Accepts both separators; a separator at index 2 stays only behind a drive
// letter and its colon.
void CutAtLastSeparator(char* path) {
    size_t len = strlen(path);
    size_t index = len;
    for (size_t i = 0; i < len; ++i) {
        if (IsPathSeparator(path[i])) {
            index = i;
        }
    }
    if (index == len) {
        path[0] = '\0';
        return;
    }
    if (index == 2 && path[1] == ':') {
        path[3] = '\0';
        return;
    }
    path[index] = '\0';
}

int AppendBounded(char* buffer, const char* text, uint32_t size) {
    if (size == 0) {
        return kAppendWhole;
    }
    long long len = static_cast<long long>(strlen(buffer));
    long long room = static_cast<long long>(size) - 1 - len;
    if (room <= 0) {
        return kAppendNoRoom;
    }
    size_t textLen = strlen(text);
    if (static_cast<long long>(textLen) <= room) {
        memcpy(buffer + len, text, textLen + 1);
        return kAppendWhole;
    }
    memcpy(buffer + len, text, static_cast<size_t>(room));
    buffer[size - 1] = '\0';
    return kAppendTruncated;
}

bool IsAbsoluteFolder(const char* folder) {
    char drive = folder[0];
    bool isLetter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    if (isLetter && folder[1] == ':' && IsPathSeparator(folder[2])) {
        return true;
    }
    // A UNC path: two separators, then a server name that is not empty.
    return IsPathSeparator(folder[0]) && IsPathSeparator(folder[1]) && folder[2] != '\0' &&
           !IsPathSeparator(folder[2]);
}
