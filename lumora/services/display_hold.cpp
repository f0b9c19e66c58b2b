#include "display_hold.h"

#include <QDBusServiceWatcher>
#include <QPointer>

DisplayHold::DisplayHold(const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent), m_screenSaver(new ScreenSaverInhibitor(sessionBus, this)),
      m_portal(new PortalInhibitor(sessionBus, this)),
      m_sessionManager(sessionBus, QStringLiteral("org.gnome.SessionManager"),
                       QStringLiteral("/org/gnome/SessionManager"),
                       QStringLiteral("org.gnome.SessionManager")) {
    auto *const watcher =
        new QDBusServiceWatcher(QStringLiteral("org.freedesktop.ScreenSaver"), sessionBus,
                                QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) {
                screenSaverChanged(owner);
            });
    auto *const portalWatcher =
        new QDBusServiceWatcher(QStringLiteral("org.freedesktop.portal.Desktop"), sessionBus,
                                QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(portalWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this] { portalChanged(); });
}

void DisplayHold::setWindowHold(WindowDisplayHold *window) {
    m_window = window;
    if (!m_window)
        return;
    QPointer guard(this);
    m_window->setListener([guard](bool shown) {
        if (guard)
            guard->windowChanged(shown);
    });
}

QCoro::Task<bool> DisplayHold::hold() {
    m_wanted = true;
    QPointer guard(this);
    auto inhibited = m_screenSaver->hold();
    const bool held = co_await inhibited;
    if (!guard)
        co_return false;
    if (!m_wanted) {
        // Let go while the screen saver thought it over.
        release();
        co_return false;
    }
    if (held) {
        m_portal->release();
        releaseWindow();
        co_return true;
    }
    auto others = holdWithoutScreenSaver();
    const bool othersHeld = co_await others;
    co_return othersHeld;
}

void DisplayHold::release() {
    m_wanted = false;
    m_screenSaver->release();
    m_portal->release();
    releaseWindow();
}

QCoro::Task<bool> DisplayHold::holdWithoutScreenSaver() {
    QPointer guard(this);
    auto inhibited = m_portal->hold();
    const bool held = co_await inhibited;
    if (!guard)
        co_return false;
    if (!m_wanted || m_screenSaver->isHeld()) {
        // Let go meanwhile, or the screen saver came back and holds the display itself.
        m_portal->release();
        co_return bool(m_wanted);
    }
    if (held) {
        // The portal's GTK and GNOME back ends hand the inhibit on to GNOME's session manager,
        // and answer with a request even where there is none to hand it to: only a session
        // manager on the bus keeps the display on.
        auto askedOwner = m_sessionManager.owner();
        const bool acted = !(co_await askedOwner).isEmpty();
        if (!guard)
            co_return false;
        if (acted) {
            releaseWindow();
            co_return true;
        }
    }
    co_return m_window && m_window->hold();
}

void DisplayHold::releaseWindow() {
    if (m_window)
        m_window->release();
}

QCoro::Task<> DisplayHold::screenSaverChanged(QString owner) {
    if (!m_wanted)
        co_return;
    QPointer guard(this);
    bool held = false;
    if (!owner.isEmpty()) {
        // A screen saver that starts knows nothing of the requests made to one before it.
        auto inhibited = m_screenSaver->hold();
        held = co_await inhibited;
        if (!guard)
            co_return;
        if (!m_wanted) {
            m_screenSaver->release();
            co_return;
        }
        if (held) {
            m_portal->release();
            releaseWindow();
        }
    } else {
        m_screenSaver->release();
    }
    if (!held) {
        auto others = holdWithoutScreenSaver();
        held = co_await others;
        if (!guard || !m_wanted)
            co_return;
    }
    if (m_listener)
        m_listener(held);
}

QCoro::Task<> DisplayHold::portalChanged() {
    // Only while the portal is what keeps the display on, or would be: the screen saver's hold
    // does not depend on it.
    if (!m_wanted || m_screenSaver->isHeld())
        co_return;
    // A portal that leaves, or is replaced, takes its requests along: the inhibit is asked for
    // again from whichever portal is there now (the bus starts one where it can).
    QPointer guard(this);
    auto others = holdWithoutScreenSaver();
    const bool held = co_await others;
    if (!guard || !m_wanted)
        co_return;
    if (m_listener)
        m_listener(held);
}

void DisplayHold::windowChanged(bool shown) {
    // Only while the window is what keeps the display on.
    if (!m_wanted || m_screenSaver->isHeld() || m_portal->isHeld())
        return;
    if (m_listener)
        m_listener(shown);
}
