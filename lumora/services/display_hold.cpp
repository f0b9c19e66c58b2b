#include "display_hold.h"

#include <QDBusServiceWatcher>
#include <QPointer>

DisplayHold::DisplayHold(const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent), m_screenSaver(new ScreenSaverInhibitor(sessionBus, this)),
      m_portal(new PortalInhibitor(sessionBus, this)) {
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
        co_return true;
    }
    auto portal = holdThroughPortal();
    const bool portalHeld = co_await portal;
    co_return portalHeld;
}

void DisplayHold::release() {
    m_wanted = false;
    m_screenSaver->release();
    m_portal->release();
}

QCoro::Task<bool> DisplayHold::holdThroughPortal() {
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
    co_return held;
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
        if (held)
            m_portal->release();
    } else {
        m_screenSaver->release();
    }
    if (!held) {
        auto portal = holdThroughPortal();
        held = co_await portal;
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
    auto portal = holdThroughPortal();
    const bool held = co_await portal;
    if (!guard || !m_wanted)
        co_return;
    if (m_listener)
        m_listener(held);
}
