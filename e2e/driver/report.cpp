// Key=value output of the driver. Values are printed exactly, blanks
// included, because the scripts compare texts that start with blanks.
#include "report.h"

#include <fcntl.h>
#include <io.h>
#include <stdarg.h>
#include <stdio.h>

void ReportInit() {
    _setmode(_fileno(stdout), _O_BINARY);
    setvbuf(stdout, nullptr, _IONBF, 0);
}

void Report(const char* key, const char* value) {
    printf("%s=%s\n", key, value);
}

void ReportNumber(const char* key, long long value) {
    printf("%s=%lld\n", key, value);
}

void ReportHex(const char* key, unsigned long value) {
    printf("%s=0x%08lx\n", key, value);
}

int Fail(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Report("error", text);
    return 1;
}
