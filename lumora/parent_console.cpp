#include "parent_console.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>

void attachToParentConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // Streams redirected by the caller are left as they are.
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_UNKNOWN)
        std::freopen("CONOUT$", "w", stdout);
    if (GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_UNKNOWN)
        std::freopen("CONOUT$", "w", stderr);
    if (GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_UNKNOWN)
        std::freopen("CONIN$", "r", stdin);
}
#else
void attachToParentConsole() {}
#endif
