// The installer the update tests serve on Windows: it records that it ran, and where from, in the
// file that LUMORA_TEST_INSTALLER_MARKER names, then exits.
#include <windows.h>

#include <cstdlib>
#include <fstream>

int main() {
    const char *marker = std::getenv("LUMORA_TEST_INSTALLER_MARKER");
    if (!marker || !*marker)
        return 2;
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    char path[4 * MAX_PATH];
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, self, int(length), path, sizeof path, nullptr, nullptr);
    std::ofstream out(marker, std::ios::binary);
    out.write(path, bytes);
    return out ? 0 : 1;
}
