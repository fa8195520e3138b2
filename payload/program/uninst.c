/* UNINST.EXE: stands in for the product's uninstaller. It removes nothing;
 * it lists what an uninstall would remove (the files of its own folder, the
 * shortcuts and the registry entries) and asks for no confirmation. */
#include <windows.h>
#include <string.h>

#define LIST_SIZE 4096

static char list[LIST_SIZE];

static void Append(const char* text) {
    if (lstrlenA(list) + lstrlenA(text) < LIST_SIZE - 8)
        lstrcatA(list, text);
    else if (lstrlenA(list) + 5 < LIST_SIZE)
        lstrcatA(list, "...\r\n");
}

/* Lists the files of the program's own folder, one level deep. */
static void ListOwnFolder(void) {
    char pattern[MAX_PATH];
    WIN32_FIND_DATAA found;
    HANDLE search;
    char* slash;
    DWORD length = GetModuleFileNameA(NULL, pattern, MAX_PATH - 4);
    if (length == 0 || length >= MAX_PATH - 4) return;
    slash = strrchr(pattern, '\\');
    if (slash == NULL) return;
    slash[1] = '\0';
    Append("Folder ");
    Append(pattern);
    Append(" with:\r\n");
    lstrcatA(pattern, "*");
    search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.cFileName[0] == '.') continue;
        Append("    ");
        Append(found.cFileName);
        Append((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "\\\r\n" : "\r\n");
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)showCommand;
    Append("Uninstalling QX Tavrin would remove:\r\n\r\n");
    ListOwnFolder();
    Append("\r\nthe Start Menu group \"Tavrin\" and the desktop icon \"QX Tavrin\",\r\n");
    Append("the registry keys HKCU\\Software\\Brenlow and\r\n");
    Append("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QX Tavrin.\r\n\r\n");
    Append("This sample uninstaller removes nothing.");
    MessageBoxA(NULL, list, "Uninstall QX Tavrin", MB_OK | MB_ICONINFORMATION);
    return 0;
}
