#pragma once

#include "logind_inhibitor.h"
#include "screen_saver_inhibitor.h"
#include "wake_lock.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

// Keeps a Linux desktop awake: a logind inhibitor lock holds the system, and an inhibit request
// to the desktop's screen saver keeps the display on too. Each request replaces the one before,
// so switching the display while held never leaves a second lock or cookie behind and never
// lets the logind lock go in between.
//
// Every request first asks the bus whether the logind that gave the lock is still there: where
// it is not, whatever is held is let go and the request is refused (no logind on the bus at all
// answers `unavailable`). The display scope is refused where no screen saver answers, rather
// than keeping only the system awake; a lock held already stays, but a cookie from a screen
// saver that has gone is void.
class LinuxWakeLock final : public WakeLock {
public:
    // The session bus is connected to only when the display is first to be kept on.
    LinuxWakeLock(QDBusConnection systemBus, std::function<QDBusConnection()> sessionBus);
    ~LinuxWakeLock() override;

    [[nodiscard]] bool isAvailable() const override { return true; }
    QCoro::Task<Answer> acquire(Scope scope) override;
    QCoro::Task<> release() override;

private:
    void releaseAll();
    ScreenSaverInhibitor &screenSaver();

    // Parent of the inhibitors, which a request that outlives this lock can tell is gone.
    std::unique_ptr<QObject> m_context;
    LogindInhibitor *m_logind;
    std::function<QDBusConnection()> m_sessionBus;
    ScreenSaverInhibitor *m_screenSaver = nullptr;
};
