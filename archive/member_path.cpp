// Keeps every member inside the destination folder. Names come from the
// archive and are not trusted: a name that could reach outside the folder is
// refused before anything at its path is looked at, created or deleted.
#include "archive/member_path.h"

#include <cstring>

#include "archive/reader.h"
#include "platform/os.h"

namespace {

// A component of only dots and blanks with two or more dots: Windows drops
// trailing dots and blanks, so ". ." or "... " can act as "..".
bool IsParentLikeComponent(const char* start, size_t length) {
    size_t dots = 0;
    for (size_t i = 0; i < length; ++i) {
        if (start[i] == '.') {
            ++dots;
        } else if (start[i] != ' ') {
            return false;
        }
    }
    return dots >= 2;
}

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringCase(const char* text, size_t length, const char* upper) {
    size_t i = 0;
    for (; i < length && upper[i] != '\0'; ++i) {
        if (UpperAscii(text[i]) != upper[i]) {
            return false;
        }
    }
    return i == length && upper[i] == '\0';
}

bool IsNumberedDevice(const char* base, size_t length) {
    if (length != 4 || base[3] < '1' || base[3] > '9') {
        return false;
    }
    return EqualsIgnoringCase(base, 3, "COM") || EqualsIgnoringCase(base, 3, "LPT");
}

}  // namespace

bool IsWindowsDeviceName(const char* component, size_t length) {
    // The device is named by the part before the first dot; Windows ignores
    // blanks at its end ("NUL .txt" is NUL).
    size_t base = 0;
    while (base < length && component[base] != '.') {
        ++base;
    }
    while (base > 0 && component[base - 1] == ' ') {
        --base;
    }
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (EqualsIgnoringCase(component, base, device)) {
            return true;
        }
    }
    return IsNumberedDevice(component, base);
}

bool IsSafeMemberName(const char* name) {
    if (name == nullptr || name[0] == '\0' || IsPathSeparator(name[0])) {
        return false;
    }
    if (strchr(name, ':') != nullptr) {
        return false;
    }
    const char* component = name;
    for (const char* p = name;; ++p) {
        if (*p == '\0' || IsPathSeparator(*p)) {
            size_t length = static_cast<size_t>(p - component);
            if (IsParentLikeComponent(component, length) || IsWindowsDeviceName(component, length)) {
                return false;
            }
            if (*p == '\0') {
                return true;
            }
            component = p + 1;
        }
    }
}

bool BuildDestinationPath(char* out, size_t outSize, const char* destDir, const char* name) {
    if (outSize == 0) {
        return false;
    }
    out[0] = '\0';
    if (destDir == nullptr || name == nullptr) {
        return false;
    }
    size_t dirLength = strlen(destDir);
    size_t nameLength = strlen(name);
    if (dirLength + nameLength >= outSize) {
        return false;
    }
    memcpy(out, destDir, dirLength);
    memcpy(out + dirLength, name, nameLength + 1);
    return true;
}

int RemoveInstalledFile(const char* path) {
    OsSetFileAttributes(path, kOsAttributeNormal);
    return OsRemoveFile(path);
}
