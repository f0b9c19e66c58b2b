#include "instance_server.h"

#include "instance_log.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

using namespace instance_message;

InstanceServer::InstanceServer(InstanceAddress address, QObject *parent)
    : QObject(parent), m_address(std::move(address)), m_lock(m_address.lockFile) {
    // Only a process that no longer runs gives up the lock, however long another holds it.
    m_lock.setStaleLockTime(0);
    connect(&m_listener, &ChannelListener::accepted, this, &InstanceServer::accept);
}

InstanceServer::Claim InstanceServer::claim() {
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError)
            return Claim::heldElsewhere;
        m_error = QStringLiteral("cannot create the lock file %1").arg(m_address.lockFile);
        return Claim::failed;
    }
    // The lock is ours, so a channel that is there was left by a process that ended.
    QLocalServer::removeServer(m_address.channel);
    if (!m_listener.listen(m_address.channel)) {
        m_error = QStringLiteral("cannot open the channel %1: %2")
                      .arg(m_address.channel, m_listener.errorString());
        m_lock.unlock();
        return Claim::failed;
    }
    return Claim::claimed;
}

void InstanceServer::accept(QLocalSocket *socket) {
    socket->setParent(this);
    if (++m_connections == connectionLimit)
        m_listener.setPaused(true);
    connect(socket, &QObject::destroyed, &m_listener, [this] {
        if (m_connections-- == connectionLimit)
            m_listener.setPaused(false);
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, this,
            [this, socket] { drop(socket, QStringLiteral("no request in time")); });
    idle->start(idleLimit);
    read(socket);
}

void InstanceServer::read(QLocalSocket *socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= maxLineBytes)
            drop(socket, QStringLiteral("message longer than %1 bytes").arg(maxLineBytes));
        return;
    }
    const QByteArray line = socket->readLine(maxLineBytes);
    const auto received = readRequest(line);
    if (!received.ok()) {
        drop(socket, received.reason());
        return;
    }
    const auto &[messageVersion, request] = *received.value();
    // One request per connection: nothing more is read from it.
    socket->disconnect(this);
    delete socket->findChild<QTimer *>();
    if (messageVersion != version)
        send(socket, request.command,
             Reply::failure(QStringLiteral("this Lumora speaks version %1, not %2")
                                .arg(version)
                                .arg(messageVersion)));
    else if (!m_handler)
        send(socket, request.command, Reply::failure(QStringLiteral("not ready")));
    else
        answer(socket, request);
}

QCoro::Task<> InstanceServer::answer(QLocalSocket *socket, Request request) {
    QPointer<QLocalSocket> client = socket;
    // A client that gives up waiting takes its request back.
    const QMetaObject::Connection gone =
        connect(socket, &QLocalSocket::disconnected, this, [this, request] {
            qCInfo(instanceLog).noquote()
                << "request" << request.command << "withdrawn: its client left before the answer";
            if (m_withdraw)
                m_withdraw(request);
        });
    auto handled = m_handler(request);
    const Reply reply = co_await handled;
    disconnect(gone);
    // A client that gave up waiting has closed its end, and the socket is gone with it.
    if (!client) {
        qCInfo(instanceLog).noquote()
            << "request" << request.command << "answered after its client left:"
            << (reply.ok ? QStringLiteral("done") : reply.error);
        co_return;
    }
    send(client, request.command, reply);
}

void InstanceServer::send(QLocalSocket *socket, const QString &command, const Reply &reply) {
    qCInfo(instanceLog).noquote() << "request" << command
                                  << (reply.ok ? QStringLiteral("done") : reply.error);
    // Closing waits until the reply has been written; closed, it has reached the client.
    if (reply.ok)
        connect(socket, &QLocalSocket::disconnected, this,
                [this, command] { emit delivered(command); });
    // The reply is the last thing said.
    socket->write(encode(reply));
    socket->disconnectFromServer();
}

void InstanceServer::drop(QLocalSocket *socket, const QString &reason) {
    qCWarning(instanceLog).noquote() << "ignored a message on the channel:" << reason;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
