#pragma once

#include "installer_hash.h"
#include "secure_get.h"
#include "update_failure.h"

#include <QFile>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// One HTTP GET whose body goes into a file as it arrives, hashed on the way, so that the app
// never holds the whole file. The file is created once the server has answered with a status
// from 200 to 299; a transfer that breaks off deletes what was written. Redirects are followed
// by the rules of SecureTransport (through SecureGet). There is no time limit.
class InstallerDownload : public QObject {
    Q_OBJECT

public:
    // Bytes received so far and the total, or -1 as the total when the server gives no
    // Content-Length or encodes the content.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    InstallerDownload(QNetworkAccessManager *network, QUrl url, QString targetPath,
                      Progress progress);
    ~InstallerDownload() override;

    void start();

    [[nodiscard]] bool isFinished() const { return m_finished; }
    // Once finished: why the download failed, or nothing when the file is complete.
    [[nodiscard]] const std::optional<UpdateFailure> &failure() const { return m_failure; }
    // Once finished without failure: the SHA-256 of the file, in lower-case hexadecimal.
    [[nodiscard]] QString sha256Hex() const;

signals:
    void finished();

private:
    void onReadyRead();
    void onFinished();
    [[nodiscard]] bool acceptResponse();
    [[nodiscard]] bool writeAvailable();
    void fail(UpdateFailure failure);
    void finish();
    [[nodiscard]] qint64 announcedTotal() const;
    [[nodiscard]] QNetworkReply *reply() const { return m_get->reply(); }

    QNetworkAccessManager *m_network;
    QUrl m_url;
    Progress m_progress;
    std::optional<SecureGet> m_get;
    QFile m_file;
    InstallerHash m_hash;
    qint64 m_received = 0;
    qint64 m_total = -1;
    std::optional<UpdateFailure> m_failure;
    bool m_finished = false;
};
