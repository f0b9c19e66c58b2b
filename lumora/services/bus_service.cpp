#include "bus_service.h"

#include "wake_lock_log.h"

#include <utility>

BusService::BusService(QDBusConnection bus, QString name, QString path, QString interface)
    : m_bus(std::move(bus)), m_name(std::move(name)), m_path(std::move(path)),
      m_interface(std::move(interface)) {}

QString BusService::owner() const {
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    message << m_name;
    const QDBusMessage reply = send(message);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments().value(0).toString();
}

bool BusService::answers() const {
    const auto message = QDBusMessage::createMethodCall(
        m_name, m_path, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    return send(message).type() == QDBusMessage::ReplyMessage;
}

QDBusMessage BusService::call(const QString &destination, const QString &method,
                              const QVariantList &arguments) const {
    auto message = QDBusMessage::createMethodCall(destination, m_path, m_interface, method);
    message.setArguments(arguments);
    return send(message);
}

QDBusMessage BusService::send(const QDBusMessage &message) const {
    // A disconnected bus answers at once with an error, which callers treat as a refusal.
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply;
    const QDBusMessage error =
        reply.type() == QDBusMessage::ErrorMessage
            ? reply
            : message.createErrorReply(QDBusError::NoReply, QStringLiteral("no reply"));
    qCInfo(wakeLockLog).noquote() << message.interface() + u'.' + message.member() << "to"
                                  << message.service() << "failed:" << error.errorName()
                                  << error.errorMessage();
    return error;
}
