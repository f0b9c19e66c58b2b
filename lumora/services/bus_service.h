#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

// A service on a message bus, known by its well-known name, path and interface. Every call is
// sent without waiting and answers within `callTimeoutMs`, so that a service that hangs never
// holds up the caller's thread, and holds up the caller's request for a bounded time only.
class BusService {
public:
    static constexpr int callTimeoutMs = 3000;

    BusService(QDBusConnection bus, QString name, QString path, QString interface);

    // The unique name of the connection that owns the well-known name now; empty when nobody
    // does or the bus does not answer.
    [[nodiscard]] QCoro::Task<QString> owner() const;
    // Calls `method` on the connection `destination`, a unique name from owner(). The answer is
    // a reply or an error message, never anything else.
    [[nodiscard]] QCoro::Task<QDBusMessage> call(QString destination, QString method,
                                                 QVariantList arguments = {}) const;
    // Sends the call and forgets it: for calls whose answer changes nothing.
    void post(const QString &destination, const QString &method,
              const QVariantList &arguments = {}) const;

private:
    [[nodiscard]] static QCoro::Task<QDBusMessage> send(QDBusConnection bus, QDBusMessage message);

    QDBusConnection m_bus;
    QString m_name;
    QString m_path;
    QString m_interface;
};
