// The shell's view of an install: special folders, and shortcuts read back
// through the shell-link object as the shell itself would read them.
#include <stdio.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "commands.h"
#include "report.h"

namespace {

// Prints the folder as a key=value line; any result other than S_OK prints an empty value, so the
// key is always present.
void ReportFolder(const char* key, int csidl) {
    char path[MAX_PATH];
    if (SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) path[0] = '\0';
    Report(key, path);
}

// Loads the link file into the given shell-link object through its IPersistFile interface. It then
// reports the target, working folder, description and arguments in that order, printing any field
// it cannot read as empty. Returns 0, or Fail's 1 when the interface or the load fails.
int ReadLink(IShellLinkA* link, const char* linkPath) {
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        return Fail("no IPersistFile on the shell link");
    }
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wide, MAX_PATH);
    HRESULT loaded = file->Load(wide, STGM_READ);
    // Released before the load result is checked, so the interface is dropped on both paths.
    file->Release();
    if (FAILED(loaded)) return Fail("cannot load shortcut %s (0x%08lx)", linkPath, loaded);
    char text[MAX_PATH];
    WIN32_FIND_DATAA found;
    // SLGP_RAWPATH returns the stored path without expanding environment variables.
    if (FAILED(link->GetPath(text, MAX_PATH, &found, SLGP_RAWPATH))) text[0] = '\0';
    Report("target", text);
    if (FAILED(link->GetWorkingDirectory(text, MAX_PATH))) text[0] = '\0';
    Report("workdir", text);
    if (FAILED(link->GetDescription(text, MAX_PATH))) text[0] = '\0';
    Report("description", text);
    if (FAILED(link->GetArguments(text, MAX_PATH))) text[0] = '\0';
    Report("arguments", text);
    return 0;
}

}  // namespace

int CommandFolders(int argc, char**) {
    // Any argument is a usage error, status 2.
    if (argc != 0) return 2;
    ReportFolder("common_programs", CSIDL_COMMON_PROGRAMS);
    ReportFolder("programs", CSIDL_PROGRAMS);
    ReportFolder("desktop", CSIDL_DESKTOPDIRECTORY);
    ReportFolder("appdata", CSIDL_APPDATA);
    ReportFolder("windows", CSIDL_WINDOWS);
    return 0;
}

int CommandShortcut(int argc, char** argv) {
    if (argc != 1) return 2;
    // A missing link is a result, not a failure: it prints exists=0 and returns status 0 without
    // setting up COM.
    if (GetFileAttributesA(argv[0]) == INVALID_FILE_ATTRIBUTES) {
        ReportNumber("exists", 0);
        return 0;
    }
    ReportNumber("exists", 1);
    if (FAILED(CoInitialize(nullptr))) return Fail("CoInitialize failed");
    IShellLinkA* link = nullptr;
    int status;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        status = Fail("cannot create the shell-link object");
    } else {
        status = ReadLink(link, argv[0]);
        link->Release();
    }
    // Runs after both the success and the failure branch, balancing the CoInitialize above.
    CoUninitialize();
    return status;
}
