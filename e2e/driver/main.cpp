// Test driver for end-to-end runs of the setup under Wine. It starts the
// setup, operates its dialog and message boxes from outside like a user, and
// reads back what an install left behind. Usage: driver COMMAND [ARGS...];
// every command prints key=value lines.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "commands.h"
#include "report.h"

namespace {

// One row of the dispatch table: the command word, its handler, and the help line that Usage
// prints. A handler gets only the arguments after the command word and returns the process status.
struct CommandEntry {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

// Lookup runs in table order and matches the exact name, so if a name appeared twice, only its
// first entry would ever run.
const CommandEntry kCommands[] = {
    {"run", CommandRun,
     "run PROGRAM [TIMEOUT_S [FOLDER]]  start in FOLDER, print pid=, wait, print exit_code="},
    {"window-exists", CommandWindowExists, "window-exists CLASS"},
    {"wait-window", CommandWaitWindow, "wait-window CLASS [TIMEOUT_S]"},
    {"wait-no-window", CommandWaitNoWindow, "wait-no-window CLASS [TIMEOUT_S]"},
    {"wait-dialog", CommandWaitDialog, "wait-dialog [TIMEOUT_S]       the visible, idle setup dialog"},
    {"dialog-state", CommandDialogState, "dialog-state                  caption and every control"},
    {"click", CommandClick, "click ID                      BM_CLICK on a control"},
    {"command", CommandCommand, "command ID                    WM_COMMAND ID to the dialog"},
    {"key", CommandKey, "key escape|return            a key press on the focused control"},
    {"set-text", CommandSetText, "set-text ID TEXT"},
    {"wait-message", CommandWaitMessage, "wait-message [TIMEOUT_S]      caption and text of a message box"},
    {"no-message", CommandNoMessage, "no-message [SECONDS]          fails when a message box shows"},
    {"answer-message", CommandAnswerMessage, "answer-message [BUTTON_ID]"},
    {"browse-state", CommandBrowseState, "browse-state [TIMEOUT_S]      the folder dialog and its selection"},
    {"browse-cancel", CommandBrowseCancel, "browse-cancel"},
    {"browse-ok", CommandBrowseOk,
     "browse-ok                     OK on the folder dialog's current selection"},
    {"tree", CommandTree, "tree DIR                      every file: size, attributes, local time"},
    {"file-info", CommandFileInfo, "file-info PATH"},
    {"folders", CommandFolders, "folders                       the shell's special folders"},
    {"shortcut", CommandShortcut, "shortcut LINK                 target and working folder"},
    {"reg-query", CommandRegQuery, "reg-query HKCU|HKLM KEY VALUE"},
    {"reg-key-exists", CommandRegKeyExists, "reg-key-exists HKCU|HKLM KEY"},
    {"reg-set", CommandRegSet, "reg-set HKCU|HKLM KEY VALUE DATA"},
    {"reg-delete-key", CommandRegDeleteKey, "reg-delete-key HKCU|HKLM KEY"},
    {"ini-read", CommandIniRead, "ini-read FILE SECTION KEY"},
    {"ini-write", CommandIniWrite, "ini-write FILE SECTION KEY VALUE"},
    {"hold", CommandHold, "hold FILE [TIMEOUT_S]         keep FILE open, sharing reads only, until release"},
    {"release", CommandRelease, "release                       end the hold of a running \"hold\""},
    {"corrupt-member", CommandCorruptMember,
     "corrupt-member SETUP NAME [reseal]  invert a byte of the member's data; reseal: make the archive "
     "checksum match again"},
};

// Sends every help line to standard error, leaving standard output for key=value lines. Returns 2,
// the same status handlers give for a wrong argument count.
int Usage() {
    fputs("usage: driver COMMAND [ARGS...]\n", stderr);
    for (const CommandEntry& c : kCommands) fprintf(stderr, "  %s\n", c.usage);
    return 2;
}

}  // namespace

// Reads argv[index] as whole seconds and returns milliseconds, or uses defaultSeconds when the
// argument is absent. Example: with argv {"CLASS", "7"} and index 1 it returns 7000; with only
// {"CLASS"} and a default of 30 it returns 30000.
unsigned long TimeoutMs(int argc, char** argv, int index, unsigned long defaultSeconds) {
    if (index >= argc) return defaultSeconds * 1000;
    // strtoul stops at the first non-digit, so text that does not start with digits gives 0 ms.
    return strtoul(argv[index], nullptr, 10) * 1000;
}

int main(int argc, char** argv) {
    // Runs before any command prints, so every line is unbuffered and ends in a bare line feed.
    ReportInit();
    if (argc < 2) return Usage();
    for (const CommandEntry& c : kCommands) {
        // Skips the program name and the command word: "driver click 1005" calls CommandClick with
        // argc 1 and argv {"1005"}.
        if (strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    }
    // An unknown command word also prints the usage text and returns 2.
    return Usage();
}
