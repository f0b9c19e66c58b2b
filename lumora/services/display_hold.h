#pragma once

#include "bus_service.h"
#include "portal_inhibitor.h"
#include "screen_saver_inhibitor.h"
#include "window_display_hold.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

// Keeps the display on through whatever the desktop offers: its screen saver where one answers
// on the bus (org.freedesktop.ScreenSaver), otherwise the desktop portal's idle inhibit, which
// counts only where a session manager it hands the inhibit to runs (GNOME's). Only
// one of the two is held at a time. The screen saver is followed on the bus while the display
// is to be kept on: one that starts (or starts again, having lost its requests) is asked at
// once and the portal's inhibit let go; one that leaves hands over to the portal. The portal is
// followed too while it holds the display, or would: one that starts (again) is asked for a new
// inhibit, as the one before took its requests along; one that leaves no longer holds anything.
// Where neither holds, a window hold (the compositor's idle inhibit on Lumora's window) is the
// last resort, which holds only while the window is shown. Each change that happens by itself
// is reported to the listener.
class DisplayHold : public QObject {
    Q_OBJECT

public:
    explicit DisplayHold(const QDBusConnection &sessionBus, QObject *parent = nullptr);

    // The last resort where neither the screen saver nor the portal holds; may be null. It must
    // outlive this object.
    void setWindowHold(WindowDisplayHold *window);
    // Keeps the display on from now until release(). Answers whether anything holds it now.
    QCoro::Task<bool> hold();
    // Lets go of whatever holds the display, without waiting for the answers.
    void release();
    // Called with whether the display is held after a change on the bus while it is to be.
    void setListener(std::function<void(bool displayHeld)> listener) {
        m_listener = std::move(listener);
    }

private:
    // Holds through the portal, or failing that the window, unless the screen saver holds;
    // answers whether anything holds.
    QCoro::Task<bool> holdWithoutScreenSaver();
    void releaseWindow();
    QCoro::Task<> screenSaverChanged(QString owner);
    QCoro::Task<> portalChanged();
    void windowChanged(bool shown);

    ScreenSaverInhibitor *m_screenSaver;
    PortalInhibitor *m_portal;
    BusService m_sessionManager;
    WindowDisplayHold *m_window = nullptr;
    std::function<void(bool)> m_listener;
    // The display is to be kept on: hold() was asked last, not release().
    bool m_wanted = false;
};
