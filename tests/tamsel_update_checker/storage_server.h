#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>

// The storage server script, running on 127.0.0.1 for as long as this object lives. Routes
// map a request target (path and query) to a response; see storage_server.py for their keys.
class StorageServer {
public:
    enum Scheme { http, https };

    explicit StorageServer(Scheme scheme = http) : m_scheme(scheme) {
        writeRoutes();
        QStringList arguments{QStringLiteral(STORAGE_SERVER_SCRIPT), QStringLiteral("--routes"),
                              path("routes.json"), QStringLiteral("--log"), path("requests.log")};
        if (scheme == https)
            arguments << QStringLiteral("--tls") << m_dir.path();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(PYTHON3_EXECUTABLE), arguments);
        while (m_port == 0 && m_process.waitForReadyRead(15000)) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("PORT "))
                    m_port = line.mid(5).toInt();
            }
        }
    }

    ~StorageServer() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

    StorageServer(const StorageServer &) = delete;
    StorageServer &operator=(const StorageServer &) = delete;

    [[nodiscard]] bool isRunning() const { return m_port != 0; }

    [[nodiscard]] QString origin() const {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_scheme == https ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_port);
    }

    [[nodiscard]] QString url(const QString &target) const { return origin() + target; }

    // The certificate of an https server.
    [[nodiscard]] QString certificatePath() const { return path("cert.pem"); }

    void serve(const QString &target, const QJsonObject &response) {
        m_routes.insert(target, response);
        writeRoutes();
    }

    void forget(const QString &target) {
        m_routes.remove(target);
        writeRoutes();
    }

    // Forgets every route and every request received so far.
    void reset() {
        m_routes = QJsonObject();
        writeRoutes();
        QFile::remove(path("requests.log"));
    }

    // The request targets received so far, in order.
    [[nodiscard]] QStringList requests() const {
        QFile log(path("requests.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    [[nodiscard]] QString path(const char *name) const {
        return m_dir.filePath(QString::fromLatin1(name));
    }

    void writeRoutes() const {
        // Replaced at once, so that the server never reads half a file.
        QSaveFile file(path("routes.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(m_routes).toJson(QJsonDocument::Compact));
        file.commit();
    }

    Scheme m_scheme;
    QTemporaryDir m_dir;
    QJsonObject m_routes;
    QProcess m_process;
    int m_port = 0;
};
