#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

// One Inhibit request to the desktop portal, from before it is sent until it is closed. The
// request's object path is chosen here (the portal's `handle_token` option), so that its Response
// is listened for before the call goes out and a request is known even where the call's answer
// never arrives in time. The portal answers with Response once the inhibit has taken effect (or
// failed); the inhibit lasts until the request is closed.
//
// Once given up, the object closes the request as soon as the portal has made it, and deletes
// itself: a portal that answers late never keeps an inhibit nobody asks for. It lives apart from
// whoever made it (its parent is the application), as it may have to wait after they are gone.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    // Listens on the request path for `token` of this connection from now on.
    PortalRequest(QDBusConnection sessionBus, const QString &token);
    ~PortalRequest() override;

    PortalRequest(const PortalRequest &) = delete;
    PortalRequest &operator=(const PortalRequest &) = delete;

    // The path the portal is to give the request, for the `handle_token` it was made with.
    [[nodiscard]] QString path() const { return m_path; }
    // The portal took the call: `source` (a unique bus name) made the request at `handle`.
    void answered(const QString &source, const QString &handle);
    // Closes the request: at once where the portal has made it, otherwise as soon as it answers
    // for it, or gives up waiting after `lateAnswerMs`. Then the object deletes itself.
    void close();
    // Forgets the request without closing it, for one that can no longer be there (the call was
    // refused, or the portal that made it has left the bus).
    void forget();

    // How long a request that went unanswered is waited for, to be closed when it comes.
    static constexpr int lateAnswerMs = 120000;

private slots:
    void responded(uint response, const QVariantMap &results, const QDBusMessage &message);

private:
    void closeNow();

    QDBusConnection m_bus;
    // Where the request's Response is listened for.
    QString m_path;
    // Where the request is: m_path, unless the portal chose a path of its own.
    QString m_handle;
    // The unique name of the portal that made the request, once known.
    QString m_source;
    // Whether the portal is known to have made the request: it answered the call or responded.
    bool m_made = false;
    bool m_closing = false;
    QTimer m_lateAnswer;
};
