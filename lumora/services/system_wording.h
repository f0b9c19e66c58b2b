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
    // Shown when the user asks for the lock while a limit forbids it (`why`: "the battery is
    // at 19 %"), and in the notice when a limit released it.
    [[nodiscard]] static QString forbidden(const QString &why);
    [[nodiscard]] static QString releasedFor(const QString &why);

private:
    System m_system;
};
