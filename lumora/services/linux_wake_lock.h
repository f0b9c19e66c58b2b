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
// answers `unavailable`). Where no screen saver answers, the display scope keeps the system
// awake all the same and says that the display is not held. The screen saver is followed on
// the bus: one that starts (or starts again, having lost its requests) while the display is to
// be kept on is asked at once, and one that leaves is reported.
class LinuxWakeLock final : public WakeLock {
public:
    // The session bus is connected to only when the display is first to be kept on.
    LinuxWakeLock(QDBusConnection systemBus, std::function<QDBusConnection()> sessionBus);
    ~LinuxWakeLock() override;

    [[nodiscard]] bool isAvailable() const override { return true; }
    QCoro::Task<Answer> acquire(Scope scope) override;
    QCoro::Task<> release() override;
    void setDisplayListener(std::function<void(bool displayHeld)> listener) override;

private:
    void releaseAll();
    ScreenSaverInhibitor &screenSaver();
    QCoro::Task<> screenSaverChanged(QString owner);

    // Parent of the inhibitors, which a request that outlives this lock can tell is gone.
    std::unique_ptr<QObject> m_context;
    LogindInhibitor *m_logind;
    std::function<QDBusConnection()> m_sessionBus;
    ScreenSaverInhibitor *m_screenSaver = nullptr;
    std::function<void(bool)> m_displayListener;
    // The display is to be kept on: the scope held last asked for it.
    bool m_displayWanted = false;
};
