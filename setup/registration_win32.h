// The install's registrations with the system: the remembered install folder
// and the uninstall entry. Both are best effort: they report nothing and never
// stop the install.
#pragma once

// Writes the folder as typed to HKCU "Software\Brenlow" "tv" and deletes the
// key of an earlier version.
void RememberInstallFolder(const char* folder);

// Writes the uninstall entry under HKLM with the uninstaller's path quoted.
void RegisterUninstall(const char* uninstallerPath);
