#pragma once

#include "bus_service.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>

// An idle inhibit through the desktop portal (org.freedesktop.portal.Inhibit on the session
// bus), which keeps the session from going idle and so the display on: the way to keep the
// screen on where no screen saver answers on the bus, as on Wayland desktops and inside a
// sandbox. The portal answers with the handle of a request object, and the inhibit lasts until
// that request is closed; this object closes it on release and when it is destroyed.
class PortalInhibitor : public QObject {
    Q_OBJECT

public:
    explicit PortalInhibitor(QDBusConnection sessionBus, QObject *parent = nullptr);
    ~PortalInhibitor() override;

    // Asks the portal for an idle inhibit unless one from the portal running now is held. The
    // portal is started by the bus where it is not running yet. Answers whether one is held
    // now; false where there is no portal or it refused.
    QCoro::Task<bool> hold();
    // Closes the request, if one is held, without waiting for the answer. A portal that has left
    // the bus took its requests with it, so the handle is forgotten either way.
    void release();
    [[nodiscard]] bool isHeld() const { return !m_handle.isEmpty(); }

private:
    QDBusConnection m_bus;
    BusService m_portal;
    // The unique bus name of the portal that gave the handle.
    QString m_source;
    // The path of the request object; empty while none is held.
    QString m_handle;
};
