// Saves registry values and keys that a test changes and puts them back
// afterwards, so that the tests leave the Wine prefix as they found it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace setuptest {

// Reads a string value; false when the key or value is missing.
bool ReadString(HKEY root, const char* key, const char* name, std::string* value);

// Writes a REG_SZ value, creating the key.
bool WriteString(HKEY root, const char* key, const char* name, const std::string& value);

void DeleteValue(HKEY root, const char* key, const char* name);
bool KeyExists(HKEY root, const char* key);

// Remembers a value (or its absence) now and restores it on destruction.
class SavedValue {
public:
    SavedValue(HKEY root, const char* key, const char* name);
    ~SavedValue();
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

private:
    HKEY root_;
    std::string key_;
    std::string name_;
    bool existed_;
    std::string value_;
};

}  // namespace setuptest
