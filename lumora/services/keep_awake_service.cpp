#include "keep_awake_service.h"

#include "debug_log.h"

#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
using ExecutionStateFunction = DWORD(WINAPI *)(DWORD);

std::string lastErrorText() {
    const DWORD code = GetLastError();
    char *buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&buffer), 0, nullptr);
    std::string text = length ? std::string(buffer, length) : "error " + std::to_string(code);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Answers the bound function, or the failure's text in `failure`.
ExecutionStateFunction bindKernel32(std::string &failure) {
    HMODULE library = LoadLibraryW(L"kernel32.dll");
    if (!library) {
        failure = lastErrorText();
        return nullptr;
    }
    FARPROC symbol = GetProcAddress(library, "SetThreadExecutionState");
    if (!symbol) {
        failure = lastErrorText();
        return nullptr;
    }
    return reinterpret_cast<ExecutionStateFunction>(reinterpret_cast<void *>(symbol));
}
#else
using ExecutionStateFunction = std::uint32_t (*)(std::uint32_t);

std::string loaderError() {
    const char *text = dlerror();
    return text ? text : "unknown loader error";
}

ExecutionStateFunction bindKernel32(std::string &failure) {
    void *library = dlopen("kernel32.dll", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        failure = loaderError();
        return nullptr;
    }
    void *symbol = dlsym(library, "SetThreadExecutionState");
    if (!symbol) {
        failure = loaderError();
        return nullptr;
    }
    return reinterpret_cast<ExecutionStateFunction>(symbol);
}
#endif

} // namespace

KeepAwakeService::KeepAwakeService() {
    std::string failure;
    if (ExecutionStateFunction function = bindKernel32(failure))
        m_setExecutionState = function;
    else
        debug_log::write("KeepAwakeService: kernel32 binding failed: " + failure);
}

KeepAwakeService::KeepAwakeService(SetExecutionState substitute)
    : m_setExecutionState(std::move(substitute)) {}

bool KeepAwakeService::acquire(bool keepDisplay) {
    return send(keepDisplay ? esContinuous | esSystemRequired | esDisplayRequired
                            : esContinuous | esSystemRequired);
}

bool KeepAwakeService::release() {
    return send(esContinuous);
}

bool KeepAwakeService::send(std::uint32_t flags) {
    if (!m_setExecutionState)
        return false;
    return m_setExecutionState(flags) != 0;
}
