/*
 * Builds D-Bus method calls for one object path and interface and sends them without blocking the
 * thread. A caller first awaits owner() and hands the unique name it gets to call() or post(), so
 * that a request reaches that very connection and not one that takes over the name later. owner()
 * and call() share send(), which logs a failure and returns it as an error message, while post()
 * goes straight to the bus and reports nothing.
 */
#include "bus_service.h"

#include "wake_lock_log.h"

#include <QCoro/QCoroDBusPendingCall>

#include <utility>

BusService::BusService(QDBusConnection bus, QString name, QString path, QString interface)
    : m_bus(std::move(bus)), m_name(std::move(name)), m_path(std::move(path)),
      m_interface(std::move(interface)) {}

QCoro::Task<QString> BusService::owner() const {
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    message << m_name;
    auto sent = send(m_bus, message);
    const QDBusMessage reply = co_await sent;
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return QString();
    // A reply without arguments gives an empty string as well, since value(0) is then an invalid
    // variant.
    co_return reply.arguments().value(0).toString();
}

// Members are read only before the first suspension; from then on the coroutine uses its own
// copies.
QCoro::Task<QDBusMessage> BusService::call(QString destination, QString method,
                                           QVariantList arguments) const {
    auto message = QDBusMessage::createMethodCall(destination, m_path, m_interface, method);
    message.setArguments(arguments);
    auto sent = send(m_bus, message);
    co_return co_await sent;
}

void BusService::post(const QString &destination, const QString &method,
                      const QVariantList &arguments) const {
    auto message = QDBusMessage::createMethodCall(destination, m_path, m_interface, method);
    message.setArguments(arguments);
    m_bus.send(message);
}

// Static, with its own copies: the service may be gone by the time the answer comes.
QCoro::Task<QDBusMessage> BusService::send(QDBusConnection bus, QDBusMessage message) {
    // A disconnected bus answers at once with an error, which callers treat as a refusal.
    QDBusPendingCall pending = bus.asyncCall(message, callTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ReplyMessage)
        co_return reply;
    // A message that is neither reply nor error becomes a NoReply error, so testing for
    // ReplyMessage is enough to tell success.
    const QDBusMessage error =
        reply.type() == QDBusMessage::ErrorMessage
            ? reply
            : message.createErrorReply(QDBusError::NoReply, QStringLiteral("no reply"));
    qCInfo(wakeLockLog).noquote() << message.interface() + u'.' + message.member() << "to"
                                  << message.service() << "failed:" << error.errorName()
                                  << error.errorMessage();
    co_return error;
}
