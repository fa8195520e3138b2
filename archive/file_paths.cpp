// The path operations that the extraction uses, on NUL-terminated ANSI paths
// in caller-owned 260-byte buffers. They work in place and allocate nothing.
#include "archive/file_paths.h"

#include <cstring>

#include "archive/context.h"
#include "archive/reader.h"
#include "platform/os.h"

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
        if (IsPathSeparator(path[i])) {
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
    if (error != kOsParentMissing) {
        return kCreateFailed;
    }
    size_t len = strlen(folder);
    if (len >= kMaxPath) {
        return kCreateFailed;  // callers keep paths below 260 bytes; refuse rather than cut
    }
    char parent[kMaxPath];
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
