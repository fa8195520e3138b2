// Full paths and the shell's special folders.
#include "setup/shell_folders_win32.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

void MakeFullPath(char* path) {
    char full[MAX_PATH];
    full[0] = '\0';
    DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    // A result of MAX_PATH or more is the size needed, with nothing written.
    if (length != 0 && length < MAX_PATH) {
        strcpy(path, full);
    }
}

void SpecialFolderPath(int csidl, char* out) {
    out[0] = '\0';
    LPITEMIDLIST list = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, csidl, &list) != S_OK || list == nullptr) {
        return;
    }
    SHGetPathFromIDListA(list, out);
    IMalloc* allocator = nullptr;
    if (SHGetMalloc(&allocator) == S_OK) {
        allocator->Free(list);
        allocator->Release();
    }
}
