// Another program's hold on a file, as a viewer or a virus scanner has it:
// "hold" opens the file for reading and shares only reading, so nobody can
// write, replace or delete it while the hold lasts. It ends when "release"
// signals the named event, or at the time-out. The scripts start "hold" in
// the background and wait for its "held=" line.
#include <stdio.h>

#include "commands.h"
#include "report.h"

namespace {

// One hold at a time per Wine prefix: the event is named once for all.
const char kReleaseEvent[] = "e2e-driver-release-hold";

}  // namespace

int CommandHold(int argc, char** argv) {
    if (argc < 1) return 2;
    unsigned long timeoutMs = TimeoutMs(argc, argv, 1, 300);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, kReleaseEvent);
    if (release == nullptr)
        return Fail("cannot create the event %s (error %lu)", kReleaseEvent, GetLastError());
    HANDLE file = CreateFileA(argv[0], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        CloseHandle(release);
        return Fail("cannot open %s (error %lu)", argv[0], error);
    }
    Report("held", argv[0]);
    fflush(stdout);
    DWORD wait = WaitForSingleObject(release, timeoutMs);
    CloseHandle(file);
    CloseHandle(release);
    if (wait != WAIT_OBJECT_0) return Fail("no release within %lu s; the file is closed", timeoutMs / 1000);
    ReportNumber("released", 1);
    return 0;
}

int CommandRelease(int argc, char**) {
    if (argc != 0) return 2;
    HANDLE release = OpenEventA(EVENT_MODIFY_STATE, FALSE, kReleaseEvent);
    if (release == nullptr) return Fail("no hold to release (error %lu)", GetLastError());
    SetEvent(release);
    CloseHandle(release);
    ReportNumber("released", 1);
    return 0;
}
