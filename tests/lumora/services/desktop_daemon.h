#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>

// A program of the desktop's own (a screen saver, the desktop portal) on the test's buses,
// started with `environment` and run until this object goes (or the test process dies). start()
// answers once the program owns `name` on the bus `probe` is connected to; what it prints is kept
// for the test to read.
class DesktopDaemon {
public:
    DesktopDaemon(QDBusConnection probe, QString program, QStringList arguments,
                  const QProcessEnvironment &environment, QString name)
        : m_probe(std::move(probe)), m_program(std::move(program)),
          m_arguments(std::move(arguments)), m_name(std::move(name)) {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }

    ~DesktopDaemon() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    DesktopDaemon(const DesktopDaemon &) = delete;
    DesktopDaemon &operator=(const DesktopDaemon &) = delete;

    [[nodiscard]] bool start() {
        m_process.start(m_program, m_arguments);
        const bool started =
            m_process.waitForStarted(10000) &&
            QTest::qWaitFor([this] { return isOnTheBus() || !isRunning(); }, 30000) && isOnTheBus();
        if (!started)
            qWarning().noquote() << m_program << "did not come onto the bus:" << output();
        return started;
    }

    // Everything the program printed so far.
    [[nodiscard]] QString output() {
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }

    // The process that owns `name` on the probe's bus now, whoever started it; 0 for none.
    [[nodiscard]] static uint ownerProcess(const QDBusConnection &probe, const QString &name) {
        return probe.interface()->servicePid(name).value();
    }

private:
    [[nodiscard]] bool isRunning() const { return m_process.state() == QProcess::Running; }
    [[nodiscard]] bool isOnTheBus() const {
        return m_probe.interface()->isServiceRegistered(m_name).value();
    }

    QDBusConnection m_probe;
    QString m_program;
    QStringList m_arguments;
    QString m_name;
    QProcess m_process;
    QString m_output;
};
