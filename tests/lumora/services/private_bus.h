#pragma once

#include <QDBusConnection>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/prctl.h>

// A dbus-daemon of the test's own, listening on a socket in a temporary folder for as long as
// this object lives. It stands in for the system bus or the session bus; the machine's own buses
// are never used. The daemon is killed with the test process if that dies first.
class PrivateBus {
public:
    PrivateBus() {
        QDir(m_dir.path()).mkpath(QStringLiteral("services"));
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=%1</listen>
  <servicedir>%2</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                         .arg(m_dir.filePath(QStringLiteral("socket")), serviceDirectory())
                         .toUtf8());
        config.close();

        m_daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // As root it warns that it may not raise its descriptor limit; only a failure to start
        // is worth showing.
        m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
        m_daemon.start(QStringLiteral(DBUS_DAEMON_EXECUTABLE),
                       {QStringLiteral("--config-file=") + config.fileName(),
                        QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        while (m_address.isEmpty() && m_daemon.waitForReadyRead(10000)) {
            if (m_daemon.canReadLine())
                m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        }
        if (m_address.isEmpty())
            qWarning().noquote() << "dbus-daemon did not start:" << m_daemon.errorString()
                                 << m_daemon.readAllStandardError();
    }

    // Where a test puts the .service files of what the bus starts when it is first called.
    [[nodiscard]] QString serviceDirectory() const {
        return m_dir.filePath(QStringLiteral("services"));
    }

    ~PrivateBus() {
        for (const QString &name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }

    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    [[nodiscard]] bool isRunning() const { return !m_address.isEmpty(); }
    [[nodiscard]] QString address() const { return m_address; }

    // A new connection of this process to the bus, closed when the bus goes.
    QDBusConnection connect(const QString &name) {
        const QString unique = name + QLatin1Char('@') + m_address;
        m_connections.append(unique);
        return QDBusConnection::connectToBus(m_address, unique);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};
