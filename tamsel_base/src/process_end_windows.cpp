// Ends a Windows program as soon as its main() returns, without unloading its DLLs.
//
// A program built with MinGW ends through ExitProcess(), which kills every other thread where it
// stands and then unloads the DLLs. The C++ run-time's unload deletes its thread-local key in the
// threads library, and that waits for a lock which a killed thread may have held: the program then
// never ends, and keeps its files, the installer's way in, busy. By the time main() returns,
// everything the program owns is closed and saved; what is left is to flush the C streams.
//
// The linker sends the start-up code's call of main() here (-Wl,--wrap=main), and the program's own
// main() is __real_main.

#include <windows.h>

#include <cstdio>

extern "C" int __real_main(int argc, char *argv[]);

extern "C" int __wrap_main(int argc, char *argv[]) {
    const int code = __real_main(argc, argv);
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return code;
}
