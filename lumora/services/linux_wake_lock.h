#pragma once

#include "display_hold.h"
#include "logind_inhibitor.h"
#include "wake_lock.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

// Keeps a Linux desktop awake: a logind inhibitor lock holds the system, and the desktop's
// screen saver or portal (DisplayHold) keeps the display on too. Each request replaces the one
// before, so switching the display while held never leaves a second lock or inhibit behind and
// never lets the logind lock go in between.
//
// Every request first asks the bus whether the logind that gave the lock is still there: where
// it is not, whatever is held is let go and the request is refused (no logind on the bus at all
// answers `unavailable`). logind is followed on the bus too: one that starts again while the
// lock is held knows nothing of the lock the one before gave, and is asked for a new one at
// once. Where nothing keeps the display on, the display scope keeps the system awake all the
// same and says that the display is not held. Where a window hold is given (Wayland's idle
// inhibit on Lumora's window), it keeps the display on where nothing else does, while a window
// is shown.
class LinuxWakeLock final : public WakeLock {
public:
    // The session bus is connected to only when the display is first to be kept on.
    LinuxWakeLock(const QDBusConnection &systemBus, std::function<QDBusConnection()> sessionBus);
    ~LinuxWakeLock() override;

    [[nodiscard]] bool isAvailable() const override { return true; }
    QCoro::Task<Answer> acquire(Scope scope) override;
    QCoro::Task<> release() override;
    void setDisplayListener(std::function<void(bool displayHeld)> listener) override;
    void setWindowDisplayHold(std::unique_ptr<WindowDisplayHold> hold) override;

private:
    void releaseAll();
    DisplayHold &display();
    QCoro::Task<> logindChanged(QString owner);

    // Outlives m_context, whose DisplayHold uses it.
    std::unique_ptr<WindowDisplayHold> m_windowHold;
    // Parent of the inhibitors, which a request that outlives this lock can tell is gone.
    std::unique_ptr<QObject> m_context;
    LogindInhibitor *m_logind;
    std::function<QDBusConnection()> m_sessionBus;
    DisplayHold *m_display = nullptr;
    std::function<void(bool)> m_displayListener;
    // The system is to be kept awake: the request under way or answered last asked for it.
    bool m_systemWanted = false;
};
