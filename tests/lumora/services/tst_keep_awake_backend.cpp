/*
 * Checks which wake lock chooseWakeLock picks and whether taking it succeeds, against D-Bus
 * daemons started afresh for each test. init() starts the buses and captures debug lines before a
 * test body runs, and cleanup() undoes both. The table-driven test passes its connections in and
 * works through KeepAwakeController, while the last test lets the environment name the buses and
 * calls the lock directly. Both compare the outcome with the inhibitors that the buses recorded.
 */
#include "debug_log.h"
#include "desktop_buses.h"
#include "keep_awake_backend.h"
#include "keep_awake_controller.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <string_view>
#include <vector>

namespace {

// In logind's terms: what is inhibited (sleep and idle, joined by a colon), who asked, and the
// mode.
const QStringList lumoraLock{QStringLiteral("sleep:idle Lumora block")};
const QStringList lumoraInhibit{QStringLiteral("Lumora")};

} // namespace

// The wake lock a Linux build gets: logind's, chosen when Lumora is built; kernel32 is never
// looked for.
class TestKeepAwakeBackend : public QObject {
    Q_OBJECT

public:
    enum class SystemBus { logindAnswers, withoutLogind, unreachable };
    Q_ENUM(SystemBus)

private slots:
    void init();
    void cleanup();

    void logindDecidesWhetherTheLockIsTaken_data();
    void logindDecidesWhetherTheLockIsTaken();
    void defaultChoiceUsesTheBusesOfTheEnvironment();

private:
    std::unique_ptr<DesktopBuses> m_buses;
    std::vector<std::string> m_debugLines;
};

void TestKeepAwakeBackend::init() {
    m_debugLines.clear();
    debug_log::setSink([this](std::string_view line) { m_debugLines.emplace_back(line); });
    m_buses = std::make_unique<DesktopBuses>();
    QVERIFY(m_buses->start());
}

void TestKeepAwakeBackend::cleanup() {
    m_buses.reset();
    // The sink writes to m_debugLines through this, so it must not outlive the test object.
    debug_log::setSink({});
}

void TestKeepAwakeBackend::logindDecidesWhetherTheLockIsTaken_data() {
    QTest::addColumn<SystemBus>("systemBus");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("inhibits");

    QTest::newRow("logind answers")
        << SystemBus::logindAnswers << true << QString() << lumoraInhibit;
    const QString unsupported =
        QStringLiteral("Keeping awake needs systemd-logind, which is not running here.");
    QTest::newRow("no logind on the system bus")
        << SystemBus::withoutLogind << false << unsupported << QStringList();
    QTest::newRow("no system bus")
        << SystemBus::unreachable << false << unsupported << QStringList();
}

void TestKeepAwakeBackend::logindDecidesWhetherTheLockIsTaken() {
    QFETCH(SystemBus, systemBus);
    QFETCH(bool, taken);
    QFETCH(QString, message);
    QFETCH(QStringList, inhibits);

    QTemporaryDir nowhere;
    // The temporary directory is new and empty, so no socket exists at this path and the
    // connection attempt fails without touching the real system bus.
    QDBusConnection system =
        systemBus == SystemBus::unreachable
            ? QDBusConnection::connectToBus(QStringLiteral("unix:path=") +
                                                nowhere.filePath(QStringLiteral("socket")),
                                            QStringLiteral("unreachable"))
            : m_buses->systemBus();
    if (systemBus == SystemBus::withoutLogind)
        QVERIFY(m_buses->logind().stop());

    KeepAwakeController controller(chooseWakeLock(system, m_buses->sessionBus()));
    // Qt keeps named connections in a process-wide table, so the name is given back here. In the
    // other two rows it was not registered and there is nothing to drop.
    QDBusConnection::disconnectFromBus(QStringLiteral("unreachable"));

    // Nothing looks for Windows' binding here.
    QCOMPARE(m_debugLines, std::vector<std::string>());
    // True in all three rows: a missing logind shows up only when the lock is asked for.
    QVERIFY(controller.supported());

    controller.toggle();
    QCoro::waitFor(controller.settled());
    QCOMPARE(controller.isActive(), taken);
    QCOMPARE(controller.errorMessage(), message);
    // The session bus is up in every row, yet a failed logind request must leave no screen saver
    // inhibit on it.
    QCOMPARE(m_buses->screenSaverInhibits(), inhibits);
    if (taken)
        QCOMPARE(m_buses->inhibitors(), lumoraLock);
}

void TestKeepAwakeBackend::defaultChoiceUsesTheBusesOfTheEnvironment() {
    // The application's own path: the standard variables name the buses. This process asks for
    // its default buses here only, so they are the private ones.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_buses->systemAddress().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_buses->sessionAddress().toUtf8());
    const std::unique_ptr<WakeLock> lock = chooseWakeLock();
    QVERIFY(lock->isAvailable());
    QCOMPARE(QCoro::waitFor(lock->acquire(WakeLock::Scope::systemAndDisplay)),
             WakeLock::Answer::held);
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCOMPARE(m_buses->inhibitors(), lumoraLock);
    QCOMPARE(m_buses->screenSaverInhibits(), lumoraInhibit);
    QCoro::waitFor(lock->release());
    // The event loop keeps running until the lists empty, so the services may record the release a
    // little after release() finishes.
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());
    QTRY_COMPARE(m_buses->screenSaverInhibits(), QStringList());
}

QTEST_GUILESS_MAIN(TestKeepAwakeBackend)
#include "tst_keep_awake_backend.moc"
