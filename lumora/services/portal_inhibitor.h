#pragma once

#include "bus_service.h"
#include "portal_request.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

// An idle inhibit through the desktop portal (org.freedesktop.portal.Inhibit on the session
// bus), which keeps the session from going idle and so the display on: the way to keep the
// screen on where no screen saver answers on the bus, as on Wayland desktops and inside a
// sandbox. The portal answers with the handle of a request object (a PortalRequest), and the
// inhibit lasts until that request is closed; this object closes it on release and when it is
// destroyed. A request whose answer comes too late, or after a release, is closed once the
// portal has made it.
class PortalInhibitor : public QObject {
    Q_OBJECT

public:
    explicit PortalInhibitor(QDBusConnection sessionBus, QObject *parent = nullptr);
    ~PortalInhibitor() override;

    // Asks the portal for an idle inhibit unless one from the portal running now is held. The
    // portal is started by the bus where it is not running yet. Answers whether one is held
    // now; false where there is no portal or it refused.
    QCoro::Task<bool> hold();
    // Closes the request, if one is held, and any still under way once it is made, without
    // waiting for the answers.
    void release();
    // Lets go of the request without closing it, for a portal that has left the bus and took its
    // requests with it; any under way are closed once made, as on release().
    void forget();
    [[nodiscard]] bool isHeld() const { return !m_held.isNull(); }

private:
    QDBusConnection m_bus;
    BusService m_portal;
    // The unique bus name of the portal that made the request held.
    QString m_source;
    // The request held; null while none is.
    QPointer<PortalRequest> m_held;
    // Counts release() and forget(), so that a request under way can tell it was let go.
    quint64 m_releases = 0;
    // Counts the requests made, each of which has a token of its own.
    quint64 m_requests = 0;
};
