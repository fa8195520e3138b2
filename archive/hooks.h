// What an extraction run needs from the program that runs it: which members
// to install, how to tell the user that a file cannot be installed, and what
// to show while it works. The setup passes its product rules, its error box
// and its progress label; the tester passes its own; the core itself knows
// neither products nor dialogs.
#pragma once

#include <cstdint>

struct ExtractionHooks {
    void* user;  // handed to every hook

    // How many selection rules ask for the member; 0 runs it without output
    // (the archive is solid, so it is still decoded). destPath is where it
    // would be installed; the rule may remove a file there (a deselected
    // language pack of an earlier install). Null installs every member.
    int32_t (*selectMember)(void* user, const char* memberName, const char* destPath);

    // A selected member could not be installed: its file cannot be created
    // (caption: the destination path, or the member's name when that path
    // cannot be formed) or its data failed its checksum (caption: the
    // member's name). Null reports nothing.
    void (*reportFileError)(void* user, const char* caption);

    // The member whose data is about to be decoded, installed or not. Null
    // shows nothing.
    void (*showProgress)(void* user, const char* memberName);
};
