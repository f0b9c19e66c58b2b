#pragma once

#include "instance_address.h"
#include "instance_message.h"

#include "channel_listener.h"

#include <QCoro/QCoroTask>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLocalSocket;

// The running Lumora's end of the channel to later starts of it by the same user. A process
// claims the address once; the claim holds until the server is destroyed. Each connection may
// send one request (see instance_message.h) and gets one reply from the handler. A line that is
// no request, a line that is too long and a connection that says nothing for `idleLimit` are
// closed with a log line; none of them reaches the handler. The channel stays open for as long
// as the server lives, whatever the clients do.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    // Answers a request; the answer may take a while (the wake lock's system answers first),
    // and other connections are served meanwhile.
    using Handler = std::function<QCoro::Task<instance_message::Reply>(instance_message::Request)>;

    static constexpr std::chrono::milliseconds idleLimit{5000};
    // Connections served at once; more wait in the queue until one ends.
    static constexpr int connectionLimit = 64;

    enum class Claim {
        // This process is the one Lumora of the address.
        claimed,
        // A living process holds the lock: it is the one to talk to.
        heldElsewhere,
        // The lock or the channel could not be made; errorString() says why.
        failed,
    };

    explicit InstanceServer(InstanceAddress address, QObject *parent = nullptr);

    // Takes the lock (a lock left by a process that no longer runs is taken over), removes any
    // channel a crashed process left behind and listens.
    [[nodiscard]] Claim claim();
    [[nodiscard]] QString errorString() const { return m_error; }
    [[nodiscard]] const InstanceAddress &address() const { return m_address; }

    // Told when a client hangs up while the handler is still answering its request.
    using Withdraw = std::function<void(const instance_message::Request &)>;

    // Answers every request; until one is set, every request is refused.
    void setHandler(Handler handler, Withdraw withdraw = {}) {
        m_handler = std::move(handler);
        m_withdraw = std::move(withdraw);
    }

signals:
    // A successful answer to `command` has been written and its connection closed.
    void delivered(const QString &command);

private:
    void accept(QLocalSocket *socket);
    void read(QLocalSocket *socket);
    QCoro::Task<> answer(QLocalSocket *socket, instance_message::Request request);
    void send(QLocalSocket *socket, const QString &command, const instance_message::Reply &reply);
    void drop(QLocalSocket *socket, const QString &reason);

    InstanceAddress m_address;
    QLockFile m_lock;
    ChannelListener m_listener;
    int m_connections = 0;
    Handler m_handler;
    Withdraw m_withdraw;
    QString m_error;
};
