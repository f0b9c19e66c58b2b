/*
 * Holds one logind lock for the system and, when asked, a display hold. acquire() checks logind,
 * takes its lock and only then turns to the display; release() lets both go through releaseAll().
 * When logind's bus name gets a new owner, logindChanged() renews the lock if m_systemWanted is
 * still set. The coroutines may resume after this object is gone, so they check a QPointer to a
 * child of m_context before touching members.
 */
#include "linux_wake_lock.h"

#include "wake_lock_log.h"

#include <QDBusServiceWatcher>
#include <QPointer>

#include <utility>

LinuxWakeLock::LinuxWakeLock(const QDBusConnection &systemBus,
                             std::function<QDBusConnection()> sessionBus)
    : m_context(std::make_unique<QObject>()),
      m_logind(new LogindInhibitor(systemBus, m_context.get())),
      m_sessionBus(std::move(sessionBus)) {
    auto *const watcher =
        new QDBusServiceWatcher(QStringLiteral("org.freedesktop.login1"), systemBus,
                                QDBusServiceWatcher::WatchForOwnerChange, m_context.get());
    // With m_context as the receiver, the connection ends when m_context is destroyed, so the
    // lambda cannot run on a destroyed `this`.
    QObject::connect(
        watcher, &QDBusServiceWatcher::serviceOwnerChanged, m_context.get(),
        [this](const QString &, const QString &, const QString &owner) { logindChanged(owner); });
}

LinuxWakeLock::~LinuxWakeLock() = default;

QCoro::Task<WakeLock::Answer> LinuxWakeLock::acquire(Scope scope) {
    m_systemWanted = true;
    QPointer<LogindInhibitor> logind = m_logind;
    auto revalidated = logind->revalidate();
    const bool present = co_await revalidated;
    if (!logind)
        co_return Answer::refused;
    // If the lock came from :1.5 and logind is now :1.9, revalidate() stores :1.9, closes the old
    // lock and answers false. found() is then true, so this request is refused, while the next can
    // ask :1.9.
    if (!present) {
        releaseAll();
        co_return logind->found() ? Answer::refused : Answer::unavailable;
    }
    auto held = logind->hold();
    const bool holding = co_await held;
    if (!logind)
        co_return Answer::refused;
    if (!holding) {
        // Nothing was held before either: hold() keeps a lock that is there.
        m_systemWanted = false;
        co_return Answer::refused;
    }
    if (scope == Scope::system) {
        if (m_display)
            m_display->release();
        co_return Answer::held;
    }
    QPointer<DisplayHold> display = &this->display();
    auto inhibited = display->hold();
    const bool displayHeld = co_await inhibited;
    if (!display || !logind)
        co_return Answer::refused;
    // Where nothing keeps the display on, the computer still stays awake; the display may turn
    // off.
    co_return displayHeld ? Answer::held : Answer::heldWithoutDisplay;
}

QCoro::Task<> LinuxWakeLock::release() {
    releaseAll();
    co_return;
}

void LinuxWakeLock::setWindowDisplayHold(std::unique_ptr<WindowDisplayHold> hold) {
    // DisplayHold is given only a raw pointer, so it is taken away before the assignment below
    // destroys the old hold.
    if (m_display)
        m_display->setWindowHold(nullptr);
    m_windowHold = std::move(hold);
    if (m_display)
        m_display->setWindowHold(m_windowHold.get());
}

void LinuxWakeLock::setDisplayListener(std::function<void(bool)> listener) {
    m_displayListener = std::move(listener);
    if (m_display)
        m_display->setListener(m_displayListener);
}

QCoro::Task<> LinuxWakeLock::logindChanged(QString owner) {
    // A logind that leaves takes its locks along; the lock is taken again when one comes back.
    if (!m_systemWanted || owner.isEmpty())
        co_return;
    QPointer<LogindInhibitor> logind = m_logind;
    auto renewed = logind->renew();
    const bool holding = co_await renewed;
    if (!logind)
        co_return;
    if (!m_systemWanted) {
        // Let go while logind thought it over.
        logind->release();
        co_return;
    }
    // m_systemWanted stays set after a refusal, so the next logind to appear is asked again.
    if (!holding)
        qCWarning(wakeLockLog) << "logind started again and refused a new lock";
}

void LinuxWakeLock::releaseAll() {
    // Cleared so that a logindChanged() still waiting for its answer gives the new lock back.
    m_systemWanted = false;
    if (m_display)
        m_display->release();
    m_logind->release();
}

DisplayHold &LinuxWakeLock::display() {
    if (!m_display) {
        m_display = new DisplayHold(m_sessionBus(), m_context.get());
        m_display->setListener(m_displayListener);
        m_display->setWindowHold(m_windowHold.get());
    }
    return *m_display;
}
