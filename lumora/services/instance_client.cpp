/*
 * Sends one request over the local channel and reads back one line, in two builds of the same
 * exchange: QLocalSocket on Windows, a non-blocking Unix socket elsewhere. Control runs through
 * three steps: connect, trying again while the channel is missing; send the encoded request;
 * gather bytes until a newline arrives, then parse them. One deadline, set on entry, covers all
 * three, so time spent connecting is taken from the time left for the answer.
 */
#include "instance_client.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_WIN
#include <QLocalSocket>
#else
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace instance_message;

namespace {

Fallible<Reply> failure(const QString &reason) {
    return Fallible<Reply>::failure(reason);
}

Fallible<Reply> unreachable(const QString &why) {
    return failure(QStringLiteral("cannot reach the running Lumora: ") + why);
}

// A reply that says ok false still counts as a success here: only an unreadable line is a failure,
// so callers must look at the reply itself.
Fallible<Reply> read(const QByteArray &line) {
    auto reply = readReply(line);
    if (!reply.ok())
        return failure(QStringLiteral("the running Lumora's reply is unreadable: ") +
                       reply.reason());
    return reply;
}

// Waits a little before the next try to reach a channel that is not there yet.
void pause(const QDeadlineTimer &deadline) {
    // Sleeps for the time left, held to 0 to 50 ms: with 20 ms left it asks for 20, with 900 ms
    // left for 50.
    QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 0, 50)));
}

#ifndef Q_OS_WIN
// A channel is a Unix socket here. The command line's program speaks to it through the system's
// own calls, so that it needs nothing of Qt's network module.
class Connection {
public:
    ~Connection() {
        if (m_socket >= 0)
            ::close(m_socket);
    }

    // Connects to the socket at `path`; answers false with errno set where it cannot.
    bool open(const QByteArray &path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path needs room for its terminating zero, which the zeroed address supplies, so a
        // path as long as sun_path is refused. The caller does not retry on ENAMETOOLONG.
        if (path.size() >= qsizetype(sizeof address.sun_path)) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_socket < 0)
            return false;
        // On a non-blocking Unix socket connect succeeds at once or fails, with EAGAIN when the
        // listener's queue is full, so there is no connection in progress to wait for.
        if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return true;
        // close may change errno, by which the caller decides whether to try again, so it is saved
        // here and put back afterwards.
        const int error = errno;
        ::close(m_socket);
        // Keeps the destructor from closing the same descriptor number a second time.
        m_socket = -1;
        errno = error;
        return false;
    }

    // Waits until the socket is ready for `events`; false once the deadline has passed.
    bool waitFor(short events, const QDeadlineTimer &deadline) const {
        pollfd ready{m_socket, events, 0};
        for (;;) {
            // The time left is worked out anew on each round, so signals that interrupt poll do
            // not lengthen the wait. At 0, poll still looks once without blocking.
            const int count = ::poll(&ready, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
            if (count > 0)
                return true;
            if (count == 0 || errno != EINTR)
                return false;
        }
    }

    [[nodiscard]] int socket() const { return m_socket; }

private:
    int m_socket = -1;
};
#endif

} // namespace

#ifdef Q_OS_WIN
Fallible<Reply> askRunningInstance(const QString &channel, const Request &request,
                                   std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(channel);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        const bool missing = socket.error() == QLocalSocket::ServerNotFoundError ||
                             socket.error() == QLocalSocket::ConnectionRefusedError;
        if (!missing || deadline.hasExpired())
            return unreachable(socket.errorString());
        // Puts the socket back to unconnected, ready for the next connectToServer.
        socket.abort();
        pause(deadline);
    }

    socket.write(encode(request));
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() >= maxLineBytes)
            return failure(QStringLiteral("the running Lumora's reply is too long"));
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return failure(
                socket.state() == QLocalSocket::ConnectedState
                    ? QStringLiteral("the running Lumora did not answer in time")
                    : QStringLiteral("the running Lumora closed the channel without answering"));
    }
    return read(socket.readLine(maxLineBytes));
}
#else
Fallible<Reply> askRunningInstance(const QString &channel, const Request &request,
                                   std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    const QByteArray path = QFile::encodeName(channel);
    Connection connection;
    // No socket yet, or nobody listening on it: the running Lumora may still be starting. A
    // listener whose queue is full refuses for the moment too.
    while (!connection.open(path)) {
        const bool missing = errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN;
        if (!missing || deadline.hasExpired())
            return unreachable(QString::fromLocal8Bit(std::strerror(errno)));
        pause(deadline);
    }

    const QByteArray message = encode(request);
    for (qsizetype sent = 0; sent < message.size();) {
        // send may take only part of the message, so each round starts at the first unsent byte.
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE, which ends the process
        // by default.
        const ssize_t written = ::send(connection.socket(), message.constData() + sent,
                                       size_t(message.size() - sent), MSG_NOSIGNAL);
        if (written >= 0) {
            sent += written;
        } else if (errno == EAGAIN) {
            if (!connection.waitFor(POLLOUT, deadline))
                return failure(QStringLiteral("the running Lumora did not answer in time"));
        } else if (errno != EINTR) {
            return unreachable(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }

    QByteArray received;
    for (;;) {
        // The newline counts towards the limit: at index 65535 the line is 65536 bytes long and
        // passes, at index 65536 it is too long.
        if (const qsizetype end = received.indexOf('\n'); end >= 0 && end < maxLineBytes)
            return read(received.left(end + 1));
        if (received.size() >= maxLineBytes)
            return failure(QStringLiteral("the running Lumora's reply is too long"));
        if (!connection.waitFor(POLLIN, deadline))
            return failure(QStringLiteral("the running Lumora did not answer in time"));
        char buffer[1024];
        const ssize_t got = ::recv(connection.socket(), buffer, sizeof buffer, 0);
        if (got > 0)
            received.append(buffer, qsizetype(got));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            return failure(
                QStringLiteral("the running Lumora closed the channel without answering"));
    }
}
#endif
