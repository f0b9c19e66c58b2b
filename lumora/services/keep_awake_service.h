#pragma once

#include <cstdint>
#include <functional>

// The binding to Windows' SetThreadExecutionState in kernel32.dll, which keeps the computer
// (and optionally the display) awake for the calling thread. Plain C++ with no Qt.
//
// Where the function cannot be bound, one debug line says why and every request answers false
// without calling anything. All calls must come from one long-lived thread: Windows ties a
// continuous request to the thread that made it, and a later call replaces it.
class KeepAwakeService {
public:
    using SetExecutionState = std::function<std::uint32_t(std::uint32_t)>;

    static constexpr std::uint32_t esContinuous = 0x80000000;
    static constexpr std::uint32_t esSystemRequired = 0x00000001;
    static constexpr std::uint32_t esDisplayRequired = 0x00000002;

    // Binds the function by the bare library name "kernel32.dll". Never fails towards the caller.
    KeepAwakeService();
    // Uses the given callable in place of the Windows function; an empty one counts as unbound.
    explicit KeepAwakeService(SetExecutionState substitute);

    // Keeps the system awake, and the display too when keepDisplay is true. Answers whether the
    // request was accepted; a request already in force is replaced.
    bool acquire(bool keepDisplay);
    // Drops both requirements. Answers whether the request was accepted.
    bool release();
    [[nodiscard]] bool isAvailable() const { return static_cast<bool>(m_setExecutionState); }

private:
    bool send(std::uint32_t flags);

    SetExecutionState m_setExecutionState;
};
