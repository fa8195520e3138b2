// Registry values as the setup wrote them: type, size in bytes (a string's
// terminating NUL is counted) and data.
#include <stdio.h>
#include <string.h>

#include "commands.h"
#include "report.h"

namespace {

// Only "HKCU" and "HKLM" are accepted; for any other name the callers return 2.
bool ParseRoot(const char* name, HKEY* root) {
    if (strcmp(name, "HKCU") == 0)
        *root = HKEY_CURRENT_USER;
    else if (strcmp(name, "HKLM") == 0)
        *root = HKEY_LOCAL_MACHINE;
    else
        return false;
    return true;
}

// Types not listed are printed as "other", but their data is still reported.
const char* TypeName(DWORD type) {
    switch (type) {
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        default:
            return "other";
    }
}

}  // namespace

int CommandRegQuery(int argc, char** argv) {
    HKEY root;
    if (argc != 3 || !ParseRoot(argv[0], &root)) return 2;
    HKEY key;
    // A missing key reports both key_exists=0 and exists=0 with status 0, so scripts can test for
    // absence.
    if (RegOpenKeyExA(root, argv[1], 0, KEY_READ, &key) != ERROR_SUCCESS) {
        ReportNumber("key_exists", 0);
        ReportNumber("exists", 0);
        return 0;
    }
    ReportNumber("key_exists", 1);
    char data[2048];
    DWORD type = 0;
    // One byte is kept back so that data[size] below is always in range. A value longer than 2047
    // bytes makes the query fail, and it is reported as exists=0.
    DWORD size = sizeof data - 1;
    LONG result = RegQueryValueExA(key, argv[2], nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        ReportNumber("exists", 0);
        return 0;
    }
    // The terminator lets the data print as text. For REG_SZ the stored NUL is already in size, so
    // "abc" reports size 4.
    data[size] = '\0';
    ReportNumber("exists", 1);
    Report("type", TypeName(type));
    ReportNumber("size", size);
    Report("value", data);
    return 0;
}

int CommandRegKeyExists(int argc, char** argv) {
    HKEY root;
    if (argc != 2 || !ParseRoot(argv[0], &root)) return 2;
    HKEY key;
    bool exists = RegOpenKeyExA(root, argv[1], 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (exists) RegCloseKey(key);
    ReportNumber("key_exists", exists ? 1 : 0);
    return 0;
}

int CommandRegSet(int argc, char** argv) {
    HKEY root;
    if (argc != 4 || !ParseRoot(argv[0], &root)) return 2;
    HKEY key;
    // Opens the key if it exists, or creates it along with any missing parent keys.
    if (RegCreateKeyExA(root, argv[1], 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return Fail("cannot create key %s", argv[1]);
    }
    // Passing strlen + 1 stores the terminating NUL, which matches the size convention the query
    // reports.
    LONG result = RegSetValueExA(key, argv[2], 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[3]),
                                 static_cast<DWORD>(strlen(argv[3]) + 1));
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return Fail("cannot set %s", argv[2]);
    Report("set", argv[2]);
    return 0;
}

int CommandRegDeleteKey(int argc, char** argv) {
    HKEY root;
    if (argc != 2 || !ParseRoot(argv[0], &root)) return 2;
    // RegDeleteKeyA removes only a key that has no subkeys. Any failure, including an absent key,
    // is reported as deleted=0 with status 0.
    LONG result = RegDeleteKeyA(root, argv[1]);
    ReportNumber("deleted", result == ERROR_SUCCESS ? 1 : 0);
    return 0;
}
