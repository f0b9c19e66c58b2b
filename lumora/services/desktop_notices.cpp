#include "desktop_notices.h"

#ifndef Q_OS_WIN
#include "bus_service.h"

#include <QDBusConnection>
#include <QPointer>
#include <QVariantMap>
#endif

#include <utility>

DesktopNotices::DesktopNotices(Fallback fallback, QObject *parent)
    : QObject(parent), m_fallback(std::move(fallback)) {}

void DesktopNotices::show(const QString &text) {
#ifdef Q_OS_WIN
    if (m_fallback)
        m_fallback(QString::fromLatin1(title), text);
#else
    send(text);
#endif
}

#ifndef Q_OS_WIN
QCoro::Task<> DesktopNotices::send(QString text) {
    QPointer guard(this);
    const QString heading = QString::fromLatin1(title);
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    const BusService daemon(QDBusConnection::sessionBus(), name,
                            QStringLiteral("/org/freedesktop/Notifications"), name);
    auto askedOwner = daemon.owner();
    const QString owner = co_await askedOwner;
    // Nobody owns the name yet where the bus starts the daemon on the first call to it: the call
    // goes to the name then, and the bus answers at once where it has no daemon to start.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)}};
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    auto notified = daemon.call(
        owner.isEmpty() ? name : owner, QStringLiteral("Notify"),
        {heading, 0u, QString::fromLatin1(iconName), heading, text, QStringList(), hints, -1});
    const QDBusMessage reply = co_await notified;
    if (reply.type() == QDBusMessage::ReplyMessage)
        co_return;
    // Gone meanwhile, with the icon a balloon would come from.
    if (!guard)
        co_return;
    if (m_fallback)
        m_fallback(heading, text);
}
#endif
