/*
 * Wraps the ANSI registry calls that the setup tests use to read, write and delete string values
 * and to probe keys, and builds the SavedValue guard on them. A SavedValue reads its value once
 * when it is constructed. When it is destroyed, it writes that text back, or deletes the value if
 * it was absent, so a test may change the value freely in between. Restoring always writes REG_SZ,
 * whatever type the value had before.
 */
#include "setup/registry_fixture.h"

namespace setuptest {

bool ReadString(HKEY root, const char* key, const char* name, std::string* value) {
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return false;
    }
    char data[1024];
    // One byte less than the buffer leaves room for the terminator added below. A value longer
    // than 1023 bytes makes the query fail, so it reads as missing.
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    LONG status = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) {
        return false;
    }
    // The size is in bytes and counts any NUL the data already had, so a string stored without one
    // is still ended here.
    data[size] = '\0';
    *value = data;
    return true;
}

bool WriteString(HKEY root, const char* key, const char* name, const std::string& value) {
    HKEY handle;
    if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    LONG status = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

void DeleteValue(HKEY root, const char* key, const char* name) {
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_WRITE, &handle) == ERROR_SUCCESS) {
        RegDeleteValueA(handle, name);
        RegCloseKey(handle);
    }
}

bool KeyExists(HKEY root, const char* key) {
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

SavedValue::SavedValue(HKEY root, const char* key, const char* name) : root_(root), key_(key), name_(name) {
    existed_ = ReadString(root, key, name, &value_);
}

SavedValue::~SavedValue() {
    if (existed_) {
        WriteString(root_, key_.c_str(), name_.c_str(), value_);
    } else {
        DeleteValue(root_, key_.c_str(), name_.c_str());
    }
}

}  // namespace setuptest
