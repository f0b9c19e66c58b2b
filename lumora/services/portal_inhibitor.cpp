#include "portal_inhibitor.h"

#include <QDBusObjectPath>
#include <QPointer>
#include <QVariantMap>

#include <utility>

namespace {

const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString reason = QStringLiteral("Keeping the display on until turned off");
// The portal's flag for "the session going idle", which also blanks the display.
constexpr uint idleFlag = 8;

void close(const QDBusConnection &bus, const QString &source, const QString &handle) {
    BusService(bus, portalName, handle, requestInterface).post(source, QStringLiteral("Close"));
}

} // namespace

PortalInhibitor::PortalInhibitor(QDBusConnection sessionBus, QObject *parent)
    : QObject(parent), m_bus(sessionBus),
      m_portal(std::move(sessionBus), portalName, QStringLiteral("/org/freedesktop/portal/desktop"),
               QStringLiteral("org.freedesktop.portal.Inhibit")) {}

PortalInhibitor::~PortalInhibitor() {
    release();
}

QCoro::Task<bool> PortalInhibitor::hold() {
    QPointer guard(this);
    // Kept apart from this object, which may be gone when the answer comes.
    const BusService portal = m_portal;
    const QDBusConnection bus = m_bus;
    if (isHeld()) {
        auto askedOwner = m_portal.owner();
        const QString owner = co_await askedOwner;
        if (!guard)
            co_return false;
        if (isHeld() && owner == m_source)
            co_return true;
        // A handle from a portal that has gone is void.
        m_handle.clear();
    }
    // Sent to the well-known name, so that the bus starts a portal that is not running yet; the
    // answer names the one that took the request.
    const QVariantMap options{{QStringLiteral("reason"), reason}};
    auto asked = portal.call(portalName, QStringLiteral("Inhibit"),
                             {QString(), idleFlag, QVariant::fromValue(options)});
    const QDBusMessage reply = co_await asked;
    const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (reply.type() != QDBusMessage::ReplyMessage || handle.isEmpty())
        co_return false;
    if (!guard) {
        // Nobody is left to close it later.
        close(bus, reply.service(), handle);
        co_return false;
    }
    if (isHeld()) {
        // Another request got there first: one is enough.
        close(bus, reply.service(), handle);
        co_return true;
    }
    m_source = reply.service();
    m_handle = handle;
    co_return true;
}

void PortalInhibitor::release() {
    if (!isHeld())
        return;
    close(m_bus, m_source, std::exchange(m_handle, QString()));
}
