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

InstallerDownload::InstallerDownload(QNetworkAccessManager *network, QUrl url, QString targetPath,
                                     Progress progress)
    : m_network(network), m_url(std::move(url)), m_progress(std::move(progress)),
      m_file(std::move(targetPath)) {}

InstallerDownload::~InstallerDownload() = default;

void InstallerDownload::start() {
    m_get.emplace(m_network, m_url, readBufferSize);
    // A refused first address is over before it began.
    if (!reply()) {
        onFinished();
        return;
    }
    connect(&*m_get, &SecureGet::readyRead, this, &InstallerDownload::onReadyRead);
    connect(&*m_get, &SecureGet::finished, this, &InstallerDownload::onFinished);
}

QString InstallerDownload::sha256Hex() const {
    return QString::fromLatin1(m_hash.result().toHex());
}

qint64 InstallerDownload::announcedTotal() const {
    const QByteArray encoding = reply()->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return -1;
    const QVariant length = reply()->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

bool InstallerDownload::acceptResponse() {
    const int status = reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        const QString reason =
            reply()->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail(UpdateFailure::reported(
            QStringLiteral("The download server answered %1 %2.").arg(status).arg(reason)));
        // Its body, usually a short page, is let through unread: Qt reports the error of such
        // a status itself once the reply ends, and complains when an abort comes in between.
        return false;
    }
    // Unbuffered: what has been received is with the system, not waiting in this process.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(UpdateFailure::reported(m_file.errorString()));
        reply()->abort();
        return false;
    }
    m_total = announcedTotal();
    return true;
}

bool InstallerDownload::writeAvailable() {
    while (reply()->bytesAvailable() > 0) {
        const QByteArray chunk = reply()->read(readBufferSize);
        if (m_file.write(chunk) != chunk.size()) {
            fail(UpdateFailure::reported(m_file.errorString()));
            reply()->abort();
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
        reply()->skip(reply()->bytesAvailable());
        return;
    }
    if (!m_file.isOpen() && !acceptResponse())
        return;
    (void)writeAvailable();
}

void InstallerDownload::onFinished() {
    if (!m_failure) {
        if (m_get->refusedAddress())
            fail(UpdateFailure::raised(QStringLiteral("The installer address must use HTTPS.")));
        else if (m_get->tooManyRedirects())
            fail(UpdateFailure::reported(
                QStringLiteral("The installer was redirected more than %1 times.")
                    .arg(SecureTransport::maxRedirects)));
        else if (!reply())
            // The network manager deletes its replies when it goes.
            fail(UpdateFailure::reported(QStringLiteral("The download ended without an answer.")));
        else if (reply()->error() != QNetworkReply::NoError)
            fail(UpdateFailure::reported(reply()->errorString()));
        else if ((m_file.isOpen() || acceptResponse()) && reply()->bytesAvailable() > 0)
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
