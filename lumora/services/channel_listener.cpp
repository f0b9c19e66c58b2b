/*
 * Takes connections from a local socket and emits each through accepted(), using QLocalServer on
 * Windows and a raw non-blocking Unix socket elsewhere. On Unix, listen() sets up a notifier that
 * runs acceptWaiting(), which drains the queue until it is empty, a receiver pauses it or
 * accepting fails for want of resources. In that last case m_starved keeps the notifier off until
 * the retry timer fires.
 */
#include "channel_listener.h"

#include "instance_log.h"

#include <QFile>
#include <QLocalSocket>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

ChannelListener::ChannelListener(QObject *parent) : QObject(parent) {
#ifdef Q_OS_WIN
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &ChannelListener::acceptWaiting);
#else
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryDelay);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        // Cleared first, because setPaused() leaves the notifier off and acceptWaiting() returns
        // at once while it is set.
        m_starved = false;
        setPaused(m_paused);
        acceptWaiting();
    });
#endif
}

#ifdef Q_OS_WIN

ChannelListener::~ChannelListener() = default;

bool ChannelListener::listen(const QString &path) {
    if (m_server.listen(path))
        return true;
    m_error = m_server.errorString();
    return false;
}

void ChannelListener::setPaused(bool paused) {
    m_paused = paused;
    // newConnection is not emitted again for clients that arrived during the pause, so they are
    // fetched here.
    if (!paused)
        acceptWaiting();
}

void ChannelListener::acceptWaiting() {
    while (!m_paused && m_server.hasPendingConnections())
        emit accepted(m_server.nextPendingConnection());
}

#else

ChannelListener::~ChannelListener() {
    if (m_fd < 0)
        return;
    // The notifier goes before the descriptor is closed, so that it never watches a closed or
    // reused number.
    m_notifier.reset();
    ::close(m_fd);
    QFile::remove(m_path);
}

bool ChannelListener::listen(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Room is kept for the terminating zero: where sun_path has 108 bytes, a name of 107 fits and
    // one of 108 is refused.
    if (size_t(name.size()) >= sizeof address.sun_path) {
        m_error = QStringLiteral("the path is too long for a socket");
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The mode is narrowed before listen(), since nobody can connect until then.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(name.constData(), S_IRWXU) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_notifier.emplace(fd, QSocketNotifier::Read);
    connect(&*m_notifier, &QSocketNotifier::activated, this, &ChannelListener::acceptWaiting);
    // A new notifier starts enabled; this applies a pause that was set before listening.
    setPaused(m_paused);
    return true;
}

// Resuming needs no accept here: queued clients keep the socket readable, so the enabled notifier
// fires for them.
void ChannelListener::setPaused(bool paused) {
    m_paused = paused;
    if (m_notifier)
        m_notifier->setEnabled(!paused && !m_starved);
}

void ChannelListener::acceptWaiting() {
    // Checked anew each round, as a receiver of accepted() may pause the listener.
    while (m_fd >= 0 && !m_paused && !m_starved) {
        const int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0) {
            auto *socket = new QLocalSocket;
            socket->setSocketDescriptor(connection, QLocalSocket::ConnectedState);
            m_toldStarved = false;
            emit accepted(socket);
            continue;
        }
        // Kept at once: what runs before the log line is written may set errno again.
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        // Out of descriptors or memory: the waiting clients stay queued until some are free.
        // Told printf-style: a message stream is one more object to make while short of
        // everything.
        if (!std::exchange(m_toldStarved, true))
            qCWarning(instanceLog,
                      "cannot take a connection on the channel now: %s - trying again "
                      "shortly",
                      std::strerror(error));
        m_starved = true;
        // With clients still queued, an enabled notifier would fire without end; m_paused itself
        // stays as the caller set it.
        setPaused(m_paused);
        m_retry.start();
        return;
    }
}

#endif
