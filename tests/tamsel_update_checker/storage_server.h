#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <QJsonArray>
#include <QTcpSocket>

#include <string>

#include <windows.h>
#endif

// The storage server script, running on 127.0.0.1 for as long as this object lives. Routes
// map a request target (path and query) to a response; see storage_server.py for their keys.
// Under Wine, a Windows test cannot run the Linux script itself: storage_broker.py, which
// scripts/test-windows starts at the port LUMORA_STORAGE_BROKER names, runs it for the test.
class StorageServer {
public:
    enum Scheme { http, https };

    explicit StorageServer(Scheme scheme = http) : m_scheme(scheme) {
        writeRoutes();
#ifdef Q_OS_WIN
        const QString dir = unixPath(m_dir.path());
        QJsonArray arguments{QStringLiteral("--routes"), dir + QStringLiteral("/routes.json"),
                             QStringLiteral("--log"), dir + QStringLiteral("/requests.log")};
        if (scheme == https)
            arguments << QStringLiteral("--tls") << dir;
        m_broker.connectToHost(QStringLiteral("127.0.0.1"),
                               quint16(qEnvironmentVariableIntValue("LUMORA_STORAGE_BROKER")));
        if (dir.isEmpty() || !m_broker.waitForConnected(15000))
            return;
        m_broker.write(QJsonDocument(arguments).toJson(QJsonDocument::Compact) + '\n');
        while (!m_broker.canReadLine() && m_broker.waitForReadyRead(15000)) {
        }
        const QByteArray line = m_broker.readLine().trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
#else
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
#endif
    }

    ~StorageServer() {
#ifdef Q_OS_WIN
        m_broker.disconnectFromHost();
#else
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
#endif
    }

    StorageServer(const StorageServer &) = delete;
    StorageServer &operator=(const StorageServer &) = delete;

    [[nodiscard]] bool isRunning() const {
        return m_port != 0;
    }

    [[nodiscard]] QString origin() const {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_scheme == https ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_port);
    }

    [[nodiscard]] QString url(const QString &target) const {
        return origin() + target;
    }

    // The certificate of an https server.
    [[nodiscard]] QString certificatePath() const {
        return path("cert.pem");
    }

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

#ifdef Q_OS_WIN
    // Where Wine keeps a Windows path on the Linux side (Wine's own kernel32 export).
    static QString unixPath(const QString &path) {
        using Convert = char *(__cdecl *)(const wchar_t *);
        const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
        if (!convert)
            return {};
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        char *const converted = convert(native.c_str());
        if (!converted)
            return {};
        const QString result = QString::fromUtf8(converted);
        HeapFree(GetProcessHeap(), 0, converted);
        return result;
    }
#endif

    Scheme m_scheme;
    QTemporaryDir m_dir;
    QJsonObject m_routes;
#ifdef Q_OS_WIN
    QTcpSocket m_broker;
#else
    QProcess m_process;
#endif
    int m_port = 0;
};
