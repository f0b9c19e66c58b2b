#pragma once

#include <QObject>
#include <QString>

#include <chrono>

#ifdef Q_OS_WIN
#include <QLocalServer>
#else
#include <QSocketNotifier>
#include <QTimer>

#include <optional>
#endif

class QLocalSocket;

// Listens on a local socket and hands over each connection. Unlike QLocalServer, which closes
// itself and removes its socket when accept() fails, it goes on listening when the process is
// out of file descriptors: it waits and tries again, and the clients wait in the queue. While
// paused it accepts nobody, and connections wait in the queue too.
class ChannelListener : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds retryDelay{200};

    explicit ChannelListener(QObject *parent = nullptr);
    ~ChannelListener() override;

    ChannelListener(const ChannelListener &) = delete;
    ChannelListener &operator=(const ChannelListener &) = delete;

    // Listens at `path`, which only this user may open; the reason on failure.
    [[nodiscard]] bool listen(const QString &path);
    [[nodiscard]] QString errorString() const { return m_error; }

    void setPaused(bool paused);

signals:
    // A new connection, owned by the receiver.
    void accepted(QLocalSocket *socket);

private:
    void acceptWaiting();

    QString m_error;
    bool m_paused = false;
#ifdef Q_OS_WIN
    QLocalServer m_server;
#else
    QString m_path;
    int m_fd = -1;
    std::optional<QSocketNotifier> m_notifier;
    QTimer m_retry;
    bool m_starved = false;
    bool m_toldStarved = false;
#endif
};
