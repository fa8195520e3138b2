/* QXTV.EXE: the sample product's main program. It opens one window of
 * class "QX Tavrin" and shows the program's language setting, so that a
 * setup run can be checked by eye and by the window class it looks for.
 * WM_DESTROY ends the process: that is how a setup closes a running copy
 * before it replaces the files. */
#include <windows.h>
#include <shlobj.h>
#include <string.h>

#define PRODUCT_CLASS "QX Tavrin"
#define INI_SECTION "QX Tavrin"
#define INI_FILE_NAME "QXTV.INI"
#define MAKER_FOLDER "Brenlow"

static char iniPath[MAX_PATH];
static char language[16];

/* The INI lives beside the program when it is there, else in the maker's
 * folder under the user's application data. */
static void FindIniFile(void) {
    char* slash;
    DWORD length = GetModuleFileNameA(NULL, iniPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) iniPath[0] = '\0';
    slash = strrchr(iniPath, '\\');
    if (slash != NULL) slash[1] = '\0';
    if (lstrlenA(iniPath) + lstrlenA(INI_FILE_NAME) < MAX_PATH) lstrcatA(iniPath, INI_FILE_NAME);
    if (GetFileAttributesA(iniPath) != INVALID_FILE_ATTRIBUTES) return;
    if (SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, 0, iniPath) != S_OK) {
        iniPath[0] = '\0';
        return;
    }
    if (lstrlenA(iniPath) + 2 + lstrlenA(MAKER_FOLDER) + lstrlenA(INI_FILE_NAME) < MAX_PATH) {
        lstrcatA(iniPath, "\\" MAKER_FOLDER "\\" INI_FILE_NAME);
    }
}

static void ReadLanguage(void) {
    FindIniFile();
    GetPrivateProfileStringA(INI_SECTION, "Language", "", language, sizeof language, iniPath);
}

static void Paint(HWND window) {
    PAINTSTRUCT ps;
    char line[64 + MAX_PATH];
    HDC dc = BeginPaint(window, &ps);
    int y = 10;
    TextOutA(dc, 10, y, "QX Tavrin 3.96", 14);
    y += 24;
    wsprintfA(line, "Language: %s", language[0] != '\0' ? language : "(not set)");
    TextOutA(dc, 10, y, line, lstrlenA(line));
    y += 20;
    wsprintfA(line, "Settings: %s", iniPath);
    TextOutA(dc, 10, y, line, lstrlenA(line));
    EndPaint(window, &ps);
}

static LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint(window);
            return 0;
        case WM_DESTROY:
            /* Also when another program sends it: the process must go away so
             * that its files can be replaced. */
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    WNDCLASSA wc;
    HWND window;
    MSG msg;
    (void)previous;
    (void)commandLine;

    ReadLanguage();
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = PRODUCT_CLASS;
    if (!RegisterClassA(&wc)) return 1;
    window = CreateWindowExA(0, PRODUCT_CLASS, "QX Tavrin", WS_OVERLAPPEDWINDOW, 40, 40, 480, 160, NULL, NULL,
                             instance, NULL);
    if (window == NULL) return 1;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
