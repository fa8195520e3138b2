// Output of the driver: one "key=value" line per fact on standard output, in
// binary mode so that lines end in a bare line feed, and one "error=..." line
// on failure. The scenario scripts read these lines.
#pragma once

#include <windows.h>

void ReportInit();
void Report(const char* key, const char* value);
void ReportNumber(const char* key, long long value);
void ReportHex(const char* key, unsigned long value);
// Prints "error=..." (printf-style) and returns 1, the driver's failure status.
int Fail(const char* format, ...);
