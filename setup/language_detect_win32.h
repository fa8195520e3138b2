// The language-pack selection of an earlier install, read from the help files
// in its folder, so that an update proposes the packs that are there.
#pragma once

// Sets the selection from the help files found in an existing install folder;
// a missing folder changes nothing.
void DetectInstalledLanguagePacks(const char* folder);
