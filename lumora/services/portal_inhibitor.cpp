#include "portal_inhibitor.h"

#include "portal_request.h"

#include <QDBusError>
#include <QDBusObjectPath>
#include <QPointer>
#include <QVariantMap>

#include <utility>

namespace {

const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString reason =
    QStringLiteral("Lumora keeps the display on; lumora status says why and until when");
// The portal's flag for "the session going idle", which also blanks the display.
constexpr uint idleFlag = 8;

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
    if (isHeld()) {
        auto askedOwner = m_portal.owner();
        const QString owner = co_await askedOwner;
        if (!guard)
            co_return false;
        if (isHeld() && owner == m_source)
            co_return true;
        // A request of a portal that has gone went with it.
        forget();
    }
    const quint64 releases = m_releases;
    QPointer request = new PortalRequest(m_bus, QStringLiteral("lumora%1").arg(++m_requests));
    // Sent to the well-known name, so that the bus starts a portal that is not running yet; the
    // answer names the one that took the request.
    const QVariantMap options{{QStringLiteral("reason"), reason},
                              {QStringLiteral("handle_token"), request->path().section(u'/', -1)}};
    auto asked = portal.call(portalName, QStringLiteral("Inhibit"),
                             {QString(), idleFlag, QVariant::fromValue(options)});
    const QDBusMessage reply = co_await asked;
    if (!request)
        co_return false;
    const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (reply.type() != QDBusMessage::ReplyMessage || handle.isEmpty()) {
        // A call that went unanswered may still be carried out: its request is closed when the
        // portal makes it. One refused was never made.
        if (reply.errorName() == QDBusError::errorString(QDBusError::NoReply))
            request->close();
        else
            request->forget();
        co_return false;
    }
    request->answered(reply.service(), handle);
    if (!guard || m_releases != releases) {
        // Gone or let go meanwhile: nobody wants it.
        request->close();
        co_return false;
    }
    if (isHeld()) {
        // Another request got there first: one is enough.
        request->close();
        co_return true;
    }
    m_source = reply.service();
    m_held = request;
    co_return true;
}

void PortalInhibitor::release() {
    ++m_releases;
    if (m_held)
        std::exchange(m_held, nullptr)->close();
}

void PortalInhibitor::forget() {
    ++m_releases;
    if (m_held)
        std::exchange(m_held, nullptr)->forget();
}
