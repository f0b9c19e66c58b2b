#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// One GET by the rules of SecureTransport, following its redirects one request per hop, so that
// each address is checked before it is asked: it ends at the first address the rules refuse and
// at a redirect past SecureTransport::maxRedirects. Qt's own redirect handling
// (UserVerifiedRedirectPolicy) would do the hops, but Qt 6.4 ends a chain of two or more with
// status 100 and no body, as tst_update_check's "five redirects are followed" and
// tst_installer_download's "after five redirects" show. An unfinished request is aborted when
// this object goes, without a word from it.
class SecureGet : public QObject {
    Q_OBJECT

public:
    // Asks for url at once, unless the rules refuse it; then nothing is asked and nothing emitted.
    SecureGet(QNetworkAccessManager *network, const QUrl &url, qint64 readBufferSize = 0);
    ~SecureGet() override;

    // The reply of the current hop; nothing when the first address was refused.
    [[nodiscard]] QNetworkReply *reply() const { return m_reply; }
    // The address the rules refused, the first or one a redirect led to; nothing while none was.
    [[nodiscard]] const std::optional<QUrl> &refusedAddress() const { return m_refused; }
    // Whether the GET ended at one redirect too many.
    [[nodiscard]] bool tooManyRedirects() const;

    // Ends the current hop, and with it the GET.
    void abort();

signals:
    // The body of the answer that is not a redirect has bytes to read.
    void readyRead();
    // The GET is over: answered, failed, refused or aborted.
    void finished();

private:
    void request(const QUrl &url);
    void onReadyRead();
    void onFinished();

    QNetworkAccessManager *m_network;
    qint64 m_readBufferSize;
    QPointer<QNetworkReply> m_reply;
    std::optional<QUrl> m_refused;
    int m_redirects = 0;
};
