#pragma once

#include "bus_service.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

// An inhibit request to the desktop's screen saver (org.freedesktop.ScreenSaver on the session
// bus), which keeps the display from blanking. The screen saver answers with a cookie that is
// given back to end the request; this object gives it back on release and when it is destroyed.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT

public:
    explicit ScreenSaverInhibitor(QDBusConnection sessionBus, QObject *parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // Inhibits the screen saver unless a request to the one running now is held. Answers whether
    // one is held now; false where no screen saver answers.
    QCoro::Task<bool> hold();
    // Gives the cookie back, if one is held, without waiting for the answer. A screen saver that
    // has left the bus took its requests with it, so the cookie is forgotten either way.
    void release();
    [[nodiscard]] bool isHeld() const { return m_cookie.has_value(); }

private:
    BusService m_screenSaver;
    // The unique bus name of the screen saver that gave the cookie.
    QString m_source;
    std::optional<std::uint32_t> m_cookie;
};
