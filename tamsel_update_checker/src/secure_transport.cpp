#include "secure_transport.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHostAddress>
#include <QNetworkReply>
#include <QPromise>
#include <QSslSocket>
#include <QThread>

namespace SecureTransport {

bool permits(const QUrl &url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return !url.host().isEmpty();
    if (scheme != u"http")
        return false;
    const QString host = url.host().toLower();
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

QCoro::Task<> loadTlsBackend() {
    static QFuture<void> loaded = [] {
        QPromise<void> promise;
        QFuture<void> future = promise.future();
        promise.start();
        QThread *const loader = QThread::create([promise = std::move(promise)]() mutable {
            QSslSocket::supportsSsl();
            promise.finish();
        });
        QObject::connect(loader, &QThread::finished, loader, &QObject::deleteLater);
        loader->start();
        return future;
    }();
    co_await loaded;
}

QNetworkRequest request(const QUrl &url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

std::optional<QUrl> redirectTarget(const QNetworkReply &reply) {
    switch (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        break;
    default:
        return std::nullopt;
    }
    const QByteArray location = reply.rawHeader("Location");
    if (location.isEmpty())
        return std::nullopt;
    return reply.url().resolved(QUrl::fromEncoded(location));
}

} // namespace SecureTransport
