// Starting the setup and watching windows by class. "run" stays alive for
// the setup's whole life so that it can report the real exit code; the
// scripts start it in the background. Its optional working folder becomes the
// setup's current folder, where a relative path would land.
#include <stdio.h>
#include <string.h>

#include "commands.h"
#include "report.h"
#include "setup_windows.h"

int CommandRun(int argc, char** argv) {
    if (argc < 1) return 2;
    unsigned long timeoutMs = TimeoutMs(argc, argv, 1, 600);
    const char* workFolder = argc >= 3 ? argv[2] : nullptr;
    char commandLine[MAX_PATH + 3];
    snprintf(commandLine, sizeof commandLine, "\"%s\"", argv[0]);
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(argv[0], commandLine, nullptr, nullptr, FALSE, 0, nullptr, workFolder, &startup,
                        &process)) {
        return Fail("cannot start %s (error %lu)", argv[0], GetLastError());
    }
    ReportNumber("pid", process.dwProcessId);
    fflush(stdout);
    DWORD wait = WaitForSingleObject(process.hProcess, timeoutMs);
    if (wait != WAIT_OBJECT_0) {
        // Our own child: end it so that the next scenario starts clean.
        TerminateProcess(process.hProcess, 255);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return Fail("%s still running after %lu s; terminated", argv[0], timeoutMs / 1000);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    ReportNumber("exit_code", exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

int CommandWindowExists(int argc, char** argv) {
    if (argc != 1) return 2;
    ReportNumber("exists", FindWindowA(argv[0], nullptr) != nullptr ? 1 : 0);
    return 0;
}

int CommandWaitWindow(int argc, char** argv) {
    if (argc < 1) return 2;
    unsigned long timeoutMs = TimeoutMs(argc, argv, 1, 30);
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindWindowA(argv[0], nullptr);
        if (window != nullptr && WaitIdle(window, 1000)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            ReportNumber("pid", pid);
            return 0;
        }
        if (GetTickCount() - start >= timeoutMs) {
            return Fail("no window of class \"%s\" within %lu s", argv[0], timeoutMs / 1000);
        }
        SleepMs(100);
    }
}

int CommandWaitNoWindow(int argc, char** argv) {
    if (argc < 1) return 2;
    unsigned long timeoutMs = TimeoutMs(argc, argv, 1, 30);
    DWORD start = GetTickCount();
    while (FindWindowA(argv[0], nullptr) != nullptr) {
        if (GetTickCount() - start >= timeoutMs) {
            return Fail("a window of class \"%s\" still exists after %lu s", argv[0], timeoutMs / 1000);
        }
        SleepMs(100);
    }
    ReportNumber("exists", 0);
    return 0;
}
