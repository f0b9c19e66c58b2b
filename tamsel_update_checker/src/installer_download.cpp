#include "installer_download.h"

#include "secure_transport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Enough to keep the transfer moving while the disk catches up, and a bound on what is held.
constexpr qint64 readBufferSize = 1024 * 1024;

} // namespace

InstallerDownload::InstallerDownload(QNetworkAccessManager *network, QUrl url,
                                     QString targetPath, Progress progress)
    : m_network(network), m_url(std::move(url)), m_progress(std::move(progress)),
      m_file(std::move(targetPath)) {}

InstallerDownload::~InstallerDownload() {
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
}

void InstallerDownload::start() { request(m_url); }

void InstallerDownload::request(const QUrl &url) {
    if (!SecureTransport::permits(url)) {
        fail(UpdateFailure::raised(QStringLiteral("The installer address must use HTTPS.")));
        finish();
        return;
    }
    m_reply = m_network->get(SecureTransport::request(url));
    m_reply->setReadBufferSize(readBufferSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &InstallerDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &InstallerDownload::onFinished);
}

QString InstallerDownload::sha256Hex() const {
    return QString::fromLatin1(m_hash.result().toHex());
}

qint64 InstallerDownload::announcedTotal() const {
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return -1;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

bool InstallerDownload::acceptResponse() {
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        const QString reason =
            m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail(UpdateFailure::reported(
            QStringLiteral("The download server answered %1 %2.").arg(status).arg(reason)));
        // Its body, usually a short page, is let through unread: Qt reports the error of such
        // a status itself once the reply ends, and complains when an abort comes in between.
        return false;
    }
    // Unbuffered: what has been received is with the system, not waiting in this process.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(UpdateFailure::reported(m_file.errorString()));
        m_reply->abort();
        return false;
    }
    m_total = announcedTotal();
    return true;
}

bool InstallerDownload::writeAvailable() {
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(readBufferSize);
        if (m_file.write(chunk) != chunk.size()) {
            fail(UpdateFailure::reported(m_file.errorString()));
            m_reply->abort();
            return false;
        }
        m_hash.addData(chunk);
        m_received += chunk.size();
    }
    if (m_progress)
        m_progress(m_received, m_total);
    return true;
}

void InstallerDownload::onReadyRead() {
    if (m_failure) {
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    if (!m_file.isOpen()) {
        // The body of a redirect is not the installer.
        if (SecureTransport::redirectTarget(*m_reply)) {
            m_reply->skip(m_reply->bytesAvailable());
            return;
        }
        if (!acceptResponse())
            return;
    }
    (void)writeAvailable();
}

void InstallerDownload::onFinished() {
    const auto target = !m_failure && !m_file.isOpen() &&
                                m_reply->error() == QNetworkReply::NoError
                            ? SecureTransport::redirectTarget(*m_reply)
                            : std::nullopt;
    if (target) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        if (++m_redirects > SecureTransport::maxRedirects) {
            fail(UpdateFailure::reported(
                QStringLiteral("The installer was redirected more than %1 times.")
                    .arg(SecureTransport::maxRedirects)));
            finish();
            return;
        }
        request(*target);
        return;
    }
    if (!m_failure) {
        if (m_reply->error() != QNetworkReply::NoError)
            fail(UpdateFailure::reported(m_reply->errorString()));
        else if ((m_file.isOpen() || acceptResponse()) && m_reply->bytesAvailable() > 0)
            (void)writeAvailable();
    }
    // Qt may take a connection closed early for the end of the body.
    if (!m_failure && m_total >= 0 && m_received != m_total)
        fail(UpdateFailure::reported(
            QStringLiteral("The connection closed after %1 of %2 bytes of the installer.")
                .arg(m_received)
                .arg(m_total)));
    if (!m_failure && !m_file.flush())
        fail(UpdateFailure::reported(m_file.errorString()));
    m_file.close();
    m_reply->deleteLater();
    finish();
}

void InstallerDownload::finish() {
    m_finished = true;
    emit finished();
}

void InstallerDownload::fail(UpdateFailure failure) {
    if (m_failure)
        return;
    m_failure = std::move(failure);
    if (m_file.isOpen()) {
        m_file.close();
        m_file.remove();
    }
}

#include "installer_download.moc"
