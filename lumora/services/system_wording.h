#pragma once

#include <QString>

// The texts that name the system keeping the computer awake. On Windows they name Windows; on
// Linux the wake lock is logind's, and they say what is true there.
class SystemWording {
public:
    enum class System { windows, linux };

#ifdef Q_OS_WIN
    static constexpr System running = System::windows;
#else
    static constexpr System running = System::linux;
#endif

    explicit SystemWording(System system = running) : m_system(system) {}

    // Shown while the normal power policy is in force.
    [[nodiscard]] QString idle() const;
    // Shown when there is no wake lock to ask for on this system.
    [[nodiscard]] QString unsupported() const;
    // Shown when the system refuses to take the wake lock, or to change the one it holds.
    [[nodiscard]] QString refused() const;
    [[nodiscard]] QString refusedUpdate() const;

private:
    System m_system;
};
