#pragma once

#include "private_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>

// A python-dbusmock service from a template, on a private bus. start() answers once the service
// owns its name, stop() once it has left the bus; the destructor stops it.
class BusMock {
public:
    enum Bus { system, session };

    // `template_` is a template of python-dbusmock or the path of one; `name` is the bus name
    // it claims; `parameters`, where given, the template's parameters as a JSON object.
    BusMock(PrivateBus &bus, Bus kind, QString template_, QString name, QString parameters = {})
        : m_probe(bus.connect(QStringLiteral("mock-probe"))), m_address(bus.address()),
          m_kind(kind), m_template(std::move(template_)), m_name(std::move(name)),
          m_parameters(std::move(parameters)) {}

    ~BusMock() { stop(); }

    BusMock(const BusMock &) = delete;
    BusMock &operator=(const BusMock &) = delete;

    [[nodiscard]] bool start() {
        auto environment = QProcessEnvironment::systemEnvironment();
        // Both names are set, so that neither mock could ever reach a bus of the machine.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // Its log of every call goes to standard output; its failures to standard error.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                              m_kind == system ? QStringLiteral("--system")
                                               : QStringLiteral("--session"),
                              QStringLiteral("--template"), m_template};
        if (!m_parameters.isEmpty())
            arguments << QStringLiteral("--parameters") << m_parameters;
        m_process.start(QStringLiteral(DBUSMOCK_PYTHON), arguments);
        return m_process.waitForStarted(10000) &&
               QTest::qWaitFor([this] { return isOnTheBus() || !isRunning(); }, 20000) &&
               isOnTheBus();
    }

    bool stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished();
        }
        return QTest::qWaitFor([this] { return !isOnTheBus(); }, 10000);
    }

    // A connection of the test's own, for asking the mock what it holds.
    [[nodiscard]] QDBusConnection probe() const { return m_probe; }
    [[nodiscard]] QString name() const { return m_name; }

private:
    [[nodiscard]] bool isRunning() const { return m_process.state() == QProcess::Running; }
    [[nodiscard]] bool isOnTheBus() const {
        return m_probe.interface()->isServiceRegistered(m_name).value();
    }

    QDBusConnection m_probe;
    QString m_address;
    Bus m_kind;
    QString m_template;
    QString m_name;
    QString m_parameters;
    QProcess m_process;
};
