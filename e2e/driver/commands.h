// The driver's sub-commands. Each takes the arguments after its name and
// returns the process exit status: 0 done, 1 failed (an "error=" line says
// why), 2 wrong arguments.
#pragma once

// Processes and windows (commands_process.cpp)
int CommandRun(int argc, char** argv);
int CommandWindowExists(int argc, char** argv);
int CommandWaitWindow(int argc, char** argv);
int CommandWaitNoWindow(int argc, char** argv);

// The setup dialog (commands_dialog.cpp)
int CommandWaitDialog(int argc, char** argv);
int CommandDialogState(int argc, char** argv);
int CommandClick(int argc, char** argv);
int CommandCommand(int argc, char** argv);
int CommandKey(int argc, char** argv);
int CommandSetText(int argc, char** argv);

// Message boxes and the folder dialog (commands_message.cpp, commands_browse.cpp)
int CommandWaitMessage(int argc, char** argv);
int CommandNoMessage(int argc, char** argv);
int CommandAnswerMessage(int argc, char** argv);
int CommandBrowseState(int argc, char** argv);
int CommandBrowseCancel(int argc, char** argv);
int CommandBrowseOk(int argc, char** argv);

// Files on disk (commands_files.cpp, commands_hold.cpp, commands_shell.cpp)
int CommandTree(int argc, char** argv);
int CommandFileInfo(int argc, char** argv);
int CommandHold(int argc, char** argv);
int CommandRelease(int argc, char** argv);
int CommandFolders(int argc, char** argv);
int CommandShortcut(int argc, char** argv);

// Registry and INI (commands_registry.cpp, commands_ini.cpp)
int CommandRegQuery(int argc, char** argv);
int CommandRegKeyExists(int argc, char** argv);
int CommandRegSet(int argc, char** argv);
int CommandRegDeleteKey(int argc, char** argv);
int CommandIniRead(int argc, char** argv);
int CommandIniWrite(int argc, char** argv);

// Test material (commands_archive.cpp)
int CommandCorruptMember(int argc, char** argv);

// Shared argument helper: a time-out in seconds, or the default.
unsigned long TimeoutMs(int argc, char** argv, int index, unsigned long defaultSeconds);
