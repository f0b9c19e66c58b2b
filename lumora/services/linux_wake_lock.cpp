#include "linux_wake_lock.h"

#include <QPointer>

#include <utility>

LinuxWakeLock::LinuxWakeLock(QDBusConnection systemBus, std::function<QDBusConnection()> sessionBus)
    : m_context(std::make_unique<QObject>()),
      m_logind(new LogindInhibitor(std::move(systemBus), m_context.get())),
      m_sessionBus(std::move(sessionBus)) {}

LinuxWakeLock::~LinuxWakeLock() = default;

QCoro::Task<WakeLock::Answer> LinuxWakeLock::acquire(Scope scope) {
    QPointer<LogindInhibitor> logind = m_logind;
    auto revalidated = logind->revalidate();
    const bool present = co_await revalidated;
    if (!logind)
        co_return Answer::refused;
    if (!present) {
        releaseAll();
        co_return logind->found() ? Answer::refused : Answer::unavailable;
    }
    const bool lockWasHeld = logind->isHeld();
    auto held = logind->hold();
    const bool holding = co_await held;
    if (!logind)
        co_return Answer::refused;
    if (!holding)
        co_return Answer::refused;
    if (scope == Scope::system) {
        if (m_screenSaver)
            m_screenSaver->release();
        co_return Answer::held;
    }
    QPointer<ScreenSaverInhibitor> display = &screenSaver();
    auto inhibited = display->hold();
    const bool displayHeld = co_await inhibited;
    if (!display || !logind)
        co_return Answer::refused;
    if (!displayHeld) {
        // Whatever cookie there was is void now; the lock alone stays as it was.
        if (!lockWasHeld)
            logind->release();
        co_return Answer::refused;
    }
    co_return Answer::held;
}

QCoro::Task<> LinuxWakeLock::release() {
    releaseAll();
    co_return;
}

void LinuxWakeLock::releaseAll() {
    if (m_screenSaver)
        m_screenSaver->release();
    m_logind->release();
}

ScreenSaverInhibitor &LinuxWakeLock::screenSaver() {
    if (!m_screenSaver)
        m_screenSaver = new ScreenSaverInhibitor(m_sessionBus(), m_context.get());
    return *m_screenSaver;
}
