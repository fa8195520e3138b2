// The install folder that the dialog proposes when it opens: the one
// remembered by an earlier install, else a folder under the system's
// program-files folder.
#pragma once

// The system's program-files folder from the registry; empty when missing.
void QueryProgramFilesDir(char* out);

// The folder the dialog proposes: the remembered one (whose language packs
// are then detected), else a "Tavrin" folder under the program-files folder.
void DefaultInstallFolder(char* out);
