#include "linux_wake_lock.h"

#include <QDBusServiceWatcher>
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
    auto held = logind->hold();
    const bool holding = co_await held;
    if (!logind)
        co_return Answer::refused;
    if (!holding)
        co_return Answer::refused;
    m_displayWanted = scope == Scope::systemAndDisplay;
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
    // Without a screen saver the computer still stays awake; the display may turn off.
    co_return displayHeld ? Answer::held : Answer::heldWithoutDisplay;
}

QCoro::Task<> LinuxWakeLock::release() {
    releaseAll();
    co_return;
}

void LinuxWakeLock::setDisplayListener(std::function<void(bool)> listener) {
    m_displayListener = std::move(listener);
}

QCoro::Task<> LinuxWakeLock::screenSaverChanged(QString owner) {
    if (!m_displayWanted || !m_logind->isHeld())
        co_return;
    QPointer<ScreenSaverInhibitor> display = m_screenSaver;
    bool held = false;
    if (!owner.isEmpty()) {
        // A screen saver that starts knows nothing of the requests made to one before it.
        auto inhibited = display->hold();
        held = co_await inhibited;
        if (!display || !m_displayWanted)
            co_return;
    } else {
        display->release();
    }
    if (m_displayListener)
        m_displayListener(held);
}

void LinuxWakeLock::releaseAll() {
    m_displayWanted = false;
    if (m_screenSaver)
        m_screenSaver->release();
    m_logind->release();
}

ScreenSaverInhibitor &LinuxWakeLock::screenSaver() {
    if (m_screenSaver)
        return *m_screenSaver;
    const QDBusConnection bus = m_sessionBus();
    m_screenSaver = new ScreenSaverInhibitor(bus, m_context.get());
    auto *const watcher =
        new QDBusServiceWatcher(QStringLiteral("org.freedesktop.ScreenSaver"), bus,
                                QDBusServiceWatcher::WatchForOwnerChange, m_context.get());
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, m_context.get(),
                     [this](const QString &, const QString &, const QString &owner) {
                         screenSaverChanged(owner);
                     });
    return *m_screenSaver;
}
