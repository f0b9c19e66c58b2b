#include "instance_client.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

using namespace instance_message;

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
            return Fallible<Reply>::failure(QStringLiteral("cannot reach the running Lumora: ") +
                                            socket.errorString());
        socket.abort();
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 0, 50)));
    }

    socket.write(encode(request));
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() >= maxLineBytes)
            return Fallible<Reply>::failure(
                QStringLiteral("the running Lumora's reply is too long"));
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return Fallible<Reply>::failure(
                socket.state() == QLocalSocket::ConnectedState
                    ? QStringLiteral("the running Lumora did not answer in time")
                    : QStringLiteral("the running Lumora closed the channel without answering"));
    }
    const auto reply = readReply(socket.readLine(maxLineBytes));
    if (!reply.ok())
        return Fallible<Reply>::failure(
            QStringLiteral("the running Lumora's reply is unreadable: ") + reply.reason());
    return reply;
}
