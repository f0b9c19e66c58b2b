#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

// A service on a message bus, known by its well-known name, path and interface. Every call waits
// at most `callTimeoutMs`, so that a service that hangs never holds the user interface for long.
class BusService {
public:
    static constexpr int callTimeoutMs = 3000;

    BusService(QDBusConnection bus, QString name, QString path, QString interface);

    // The unique name of the connection that owns the well-known name now; empty when nobody
    // does or the bus does not answer.
    [[nodiscard]] QString owner() const;
    // Whether the service answers a ping, starting it first where the bus can.
    [[nodiscard]] bool answers() const;
    // Calls `method` on the connection `destination`, a unique name from owner(). The answer is
    // a reply or an error message, never anything else.
    QDBusMessage call(const QString &destination, const QString &method,
                      const QVariantList &arguments = {}) const;

private:
    [[nodiscard]] QDBusMessage send(const QDBusMessage &message) const;

    QDBusConnection m_bus;
    QString m_name;
    QString m_path;
    QString m_interface;
};
