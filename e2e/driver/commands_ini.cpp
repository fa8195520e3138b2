// INI values through the private-profile functions the product uses. A
// missing key is told apart from an empty value by a default that no real
// value has.
#include <string.h>

#include "commands.h"
#include "report.h"

namespace {

const char kMissing[] = "\x01missing\x01";

}  // namespace

int CommandIniRead(int argc, char** argv) {
    if (argc != 3) return 2;
    char value[256];
    GetPrivateProfileStringA(argv[1], argv[2], kMissing, value, sizeof value, argv[0]);
    bool present = strcmp(value, kMissing) != 0;
    ReportNumber("file_exists", GetFileAttributesA(argv[0]) != INVALID_FILE_ATTRIBUTES ? 1 : 0);
    ReportNumber("present", present ? 1 : 0);
    Report("value", present ? value : "");
    return 0;
}

int CommandIniWrite(int argc, char** argv) {
    if (argc != 4) return 2;
    if (!WritePrivateProfileStringA(argv[1], argv[2], argv[3], argv[0])) {
        return Fail("cannot write %s", argv[0]);
    }
    Report("written", argv[3]);
    return 0;
}
