/*
 * Tracks whether the portal has made the request, learned from the call's reply through answered()
 * or from the Response signal through responded(), whichever comes first. close() sends Close
 * right away when that is known; otherwise it starts a timer and leaves the sending to whichever
 * of the two arrives. Closing, forgetting and the timeout each end in deleteLater().
 */
#include "portal_request.h"

#include <QCoreApplication>

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Where the portal puts the requests of the connection `uniqueName` (":1.42" becomes "1_42").
QString requestPath(const QString &uniqueName, const QString &token) {
    QString sender = uniqueName;
    sender.remove(u':').replace(u'.', u'_');
    // For ":1.42" and the token "lumora3" this gives
    // /org/freedesktop/portal/desktop/request/1_42/lumora3.
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

} // namespace

PortalRequest::PortalRequest(QDBusConnection sessionBus, const QString &token)
    : QObject(QCoreApplication::instance()), m_bus(std::move(sessionBus)),
      m_path(requestPath(m_bus.baseService(), token)), m_handle(m_path) {
    // Any sender: naming the portal here would have Qt ask the bus for its owner, and wait.
    m_bus.connect(QString(), m_path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(responded(uint, QVariantMap, QDBusMessage)));
    m_lateAnswer.setSingleShot(true);
    m_lateAnswer.setInterval(lateAnswerMs);
    connect(&m_lateAnswer, &QTimer::timeout, this, &QObject::deleteLater);
}

PortalRequest::~PortalRequest() {
    m_bus.disconnect(QString(), m_path, requestInterface, QStringLiteral("Response"), this,
                     SLOT(responded(uint, QVariantMap, QDBusMessage)));
}

void PortalRequest::answered(const QString &source, const QString &handle) {
    m_source = source;
    // A portal older than `handle_token` picks a path of its own.
    m_handle = handle;
    m_made = true;
    if (m_closing)
        closeNow();
}

void PortalRequest::close() {
    // Also set by forget(), after which close() neither sends anything nor starts the timer.
    if (m_closing)
        return;
    m_closing = true;
    if (m_made)
        closeNow();
    else
        m_lateAnswer.start();
}

void PortalRequest::forget() {
    m_closing = true;
    m_lateAnswer.stop();
    deleteLater();
}

void PortalRequest::responded(uint response, const QVariantMap &results,
                              const QDBusMessage &message) {
    Q_UNUSED(response);
    Q_UNUSED(results);
    if (m_made)
        return;
    // No reply has named a handle yet, so m_handle is still m_path, where this signal came from.
    m_source = message.service();
    m_made = true;
    if (m_closing)
        closeNow();
}

void PortalRequest::closeNow() {
    m_lateAnswer.stop();
    auto message = QDBusMessage::createMethodCall(m_source, m_handle, requestInterface,
                                                  QStringLiteral("Close"));
    m_bus.send(message);
    // Deferred, because PortalInhibitor::hold() may call close() on this object right after
    // answered() has come through here.
    deleteLater();
}
