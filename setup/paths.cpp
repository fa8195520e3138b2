// Path operations on NUL-terminated ANSI paths in caller-owned 260-byte
// buffers. They work in place and allocate nothing.
#include "setup/paths.h"

#include <cstring>

#include "platform/os.h"

namespace {

constexpr size_t kPathBufferSize = 260;

bool IsSeparatorChar(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

void AddTrailingBackslash(char* path) {
    size_t len = strlen(path);
    if (len == 0 || path[len - 1] == '\\') {
        return;
    }
    path[len] = '\\';
    path[len + 1] = '\0';
}

uint16_t FileNameOffset(const char* path) {
    uint16_t offset = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        if (IsSeparatorChar(path[i])) {
            offset = static_cast<uint16_t>(i + 1);
        }
    }
    return offset;
}

// A separator at index 2 stays, so that "D:\" keeps its root; the folder
// creation never climbs above such a root anyway.
void CutAtLastBackslash(char* path) {
    const char* last = strrchr(path, '\\');
    if (last == nullptr) {
        path[0] = '\0';
        return;
    }
    size_t index = static_cast<size_t>(last - path);
    path[index == 2 ? 3 : index] = '\0';
}

// Accepts both separators; a separator at index 2 stays only behind a drive
// letter and its colon.
void CutAtLastSeparator(char* path) {
    size_t len = strlen(path);
    size_t index = len;
    for (size_t i = 0; i < len; ++i) {
        if (IsSeparatorChar(path[i])) {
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

int FileExists(const char* path) {
    return OsPathExists(path) ? kPathExists : kPathMissing;
}

// Creates the folder, and when a parent is missing, the parents from the
// outermost missing one inwards. The first failure's code travels up unchanged.
int CreatePathRecursive(const char* folder) {
    int error = OsCreateDirectory(folder);
    if (error == kOsOk) {
        return kCreateOk;
    }
    if (error != kOsPathNotFound) {
        return kCreateFailed;
    }
    size_t len = strlen(folder);
    if (len >= kPathBufferSize) {
        return kCreateFailed;  // callers keep paths below 260 bytes; refuse rather than cut
    }
    char parent[kPathBufferSize];
    memcpy(parent, folder, len + 1);
    CutAtLastBackslash(parent);
    if (strlen(parent) <= 3) {
        return kCreateFailed;
    }
    int parentResult = CreatePathRecursive(parent);
    if (parentResult != kCreateOk) {
        return parentResult;
    }
    return OsCreateDirectory(folder) == kOsOk ? kCreateOk : kCreateInnerFailed;
}

bool IsAbsoluteFolder(const char* folder) {
    char drive = folder[0];
    bool isLetter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    if (isLetter && folder[1] == ':' && IsSeparatorChar(folder[2])) {
        return true;
    }
    // A UNC path: two separators, then a server name that is not empty.
    return IsSeparatorChar(folder[0]) && IsSeparatorChar(folder[1]) && folder[2] != '\0' &&
           !IsSeparatorChar(folder[2]);
}
