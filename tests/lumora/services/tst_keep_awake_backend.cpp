#include "debug_log.h"
#include "desktop_buses.h"
#include "keep_awake_backend.h"
#include "keep_awake_controller.h"

#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <string_view>
#include <vector>

namespace {

const QStringList lumoraLock{QStringLiteral("sleep:idle Lumora block")};
const QStringList lumoraInhibit{QStringLiteral("Lumora")};

} // namespace

// Which wake-lock service a Linux machine gets: kernel32 never binds here, so logind decides.
class TestKeepAwakeBackend : public QObject {
    Q_OBJECT

public:
    enum class SystemBus { logindAnswers, withoutLogind, unreachable };
    Q_ENUM(SystemBus)

private slots:
    void init();
    void cleanup();

    void logindDecidesWhetherTheControllerIsSupported_data();
    void logindDecidesWhetherTheControllerIsSupported();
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
    debug_log::setSink({});
}

void TestKeepAwakeBackend::logindDecidesWhetherTheControllerIsSupported_data() {
    QTest::addColumn<SystemBus>("systemBus");
    QTest::addColumn<bool>("supported");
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

void TestKeepAwakeBackend::logindDecidesWhetherTheControllerIsSupported() {
    QFETCH(SystemBus, systemBus);
    QFETCH(bool, supported);
    QFETCH(QString, message);
    QFETCH(QStringList, inhibits);

    QTemporaryDir nowhere;
    QDBusConnection system =
        systemBus == SystemBus::unreachable
            ? QDBusConnection::connectToBus(QStringLiteral("unix:path=") +
                                                nowhere.filePath(QStringLiteral("socket")),
                                            QStringLiteral("unreachable"))
            : m_buses->systemBus();
    if (systemBus == SystemBus::withoutLogind)
        QVERIFY(m_buses->logind().stop());

    KeepAwakeController controller(chooseKeepAwakeService(system, m_buses->sessionBus()));
    QDBusConnection::disconnectFromBus(QStringLiteral("unreachable"));

    // The kernel32 binding is tried first, as everywhere, and says why it failed.
    QCOMPARE(m_debugLines.size(), std::size_t{1});
    QVERIFY(m_debugLines.front().starts_with("KeepAwakeService: kernel32 binding failed: "));
    QCOMPARE(controller.supported(), supported);

    controller.toggle();
    QCOMPARE(controller.isActive(), supported);
    QCOMPARE(controller.errorMessage(), message);
    QCOMPARE(m_buses->screenSaverInhibits(), inhibits);
    if (supported)
        QCOMPARE(m_buses->inhibitors(), lumoraLock);
}

void TestKeepAwakeBackend::defaultChoiceUsesTheBusesOfTheEnvironment() {
    // The application's own path: the standard variables name the buses. This process asks for
    // its default buses here only, so they are the private ones.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_buses->systemAddress().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_buses->sessionAddress().toUtf8());
    KeepAwakeService service = chooseKeepAwakeService();
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    QVERIFY(service.isAvailable());
    QVERIFY(service.acquire(true));
    QCOMPARE(m_buses->inhibitors(), lumoraLock);
    QCOMPARE(m_buses->screenSaverInhibits(), lumoraInhibit);
    QVERIFY(service.release());
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());
    QCOMPARE(m_buses->screenSaverInhibits(), QStringList());
}

QTEST_GUILESS_MAIN(TestKeepAwakeBackend)
#include "tst_keep_awake_backend.moc"
