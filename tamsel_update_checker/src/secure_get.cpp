#include "secure_get.h"

#include "secure_transport.h"

#include <QNetworkAccessManager>

SecureGet::SecureGet(QNetworkAccessManager *network, const QUrl &url, qint64 readBufferSize)
    : m_network(network), m_readBufferSize(readBufferSize) {
    if (!SecureTransport::permits(url)) {
        m_refused = url;
        return;
    }
    request(url);
}

SecureGet::~SecureGet() {
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    if (m_reply->isRunning())
        m_reply->abort();
    m_reply->deleteLater();
}

bool SecureGet::tooManyRedirects() const {
    return m_redirects > SecureTransport::maxRedirects;
}

void SecureGet::abort() {
    if (m_reply)
        m_reply->abort();
}

void SecureGet::request(const QUrl &url) {
    m_reply = m_network->get(SecureTransport::request(url));
    m_reply->setReadBufferSize(m_readBufferSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &SecureGet::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &SecureGet::onFinished);
}

void SecureGet::onReadyRead() {
    // The body of a redirect is not the answer.
    if (SecureTransport::redirectTarget(*m_reply)) {
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    emit readyRead();
}

void SecureGet::onFinished() {
    if (!m_reply) {
        emit finished();
        return;
    }
    const auto target = m_reply->error() == QNetworkReply::NoError
                            ? SecureTransport::redirectTarget(*m_reply)
                            : std::nullopt;
    if (!target) {
        emit finished();
        return;
    }
    if (++m_redirects > SecureTransport::maxRedirects) {
        emit finished();
        return;
    }
    if (!SecureTransport::permits(*target)) {
        m_refused = target;
        emit finished();
        return;
    }
    m_reply->disconnect(this);
    m_reply->deleteLater();
    request(*target);
}
