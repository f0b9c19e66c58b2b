#include "battery_watch.h"
#include "bus_mock.h"
#include "private_bus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString displayDevice = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");

// UPower's device states and the type of a battery.
constexpr uint charging = 1;
constexpr uint discharging = 2;
constexpr uint fullyCharged = 4;
constexpr uint batteryType = 2;

} // namespace

// The battery's limits against python-dbusmock's UPower on a system bus of the test's own: each
// test's battery is set up through the mock, and changed while the watch follows it.
class TestBatteryWatch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void followsTheBattery_data();
    void followsTheBattery();
    void doesNotApply_data();
    void doesNotApply();
    void listensOnlyWhileALimitIsSet();
    void aBatteryThatComesLaterIsFollowed();
    void aUPowerThatStartsAgainIsAskedAgain();

private:
    // The display device as UPower sums up the batteries; no battery unless `present`.
    void setUpBattery(uint state, double percentage, bool present = true);
    void setProperty(const QString &path, const QString &interface, const QString &name,
                     const QVariant &value);
    void setOnBattery(bool onBattery);
    // The match rules the watch's connection holds on the bus, as the bus counts them.
    [[nodiscard]] uint matchRules() const;
    // The readings told by readingChanged, from when the watch is made.
    std::unique_ptr<BatteryWatch> makeWatch();

    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<BusMock> m_upower;
    QDBusConnection m_watchBus{QString()};
    std::vector<AwakeWatch::Reading> m_told;
};

void TestBatteryWatch::init() {
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY(m_bus->isRunning());
    m_upower = std::make_unique<BusMock>(*m_bus, BusMock::system, QStringLiteral("upower"),
                                         QStringLiteral("org.freedesktop.UPower"));
    QVERIFY(m_upower->start());
    m_watchBus = m_bus->connect(QStringLiteral("lumora"));
    QVERIFY(m_watchBus.isConnected());
    m_told.clear();
}

void TestBatteryWatch::cleanup() {
    m_upower.reset();
    m_watchBus = QDBusConnection(QString());
    m_bus.reset();
}

void TestBatteryWatch::setUpBattery(uint state, double percentage, bool present) {
    auto message = QDBusMessage::createMethodCall(m_upower->name(), upowerPath,
                                                  QStringLiteral("org.freedesktop.DBus.Mock"),
                                                  QStringLiteral("SetupDisplayDevice"));
    message << batteryType << state << percentage << percentage << 100.0 << 10.0 << qint64(3600)
            << qint64(0) << present << QString() << uint(1);
    const QDBusMessage reply = m_upower->probe().call(message, QDBus::Block, 5000);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

void TestBatteryWatch::setProperty(const QString &path, const QString &interface,
                                   const QString &name, const QVariant &value) {
    auto message = QDBusMessage::createMethodCall(m_upower->name(), path,
                                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Set"));
    message << interface << name << QVariant::fromValue(QDBusVariant(value));
    const QDBusMessage reply = m_upower->probe().call(message, QDBus::Block, 5000);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

void TestBatteryWatch::setOnBattery(bool onBattery) {
    setProperty(upowerPath, QStringLiteral("org.freedesktop.UPower"), QStringLiteral("OnBattery"),
                onBattery);
}

uint TestBatteryWatch::matchRules() const {
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Debug.Stats"), QStringLiteral("GetConnectionStats"));
    message << m_watchBus.baseService();
    const QDBusMessage reply = m_upower->probe().call(message, QDBus::Block, 5000);
    const auto stats = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    return stats.value(QStringLiteral("MatchRules"), uint(9999)).toUInt();
}

std::unique_ptr<BatteryWatch> TestBatteryWatch::makeWatch() {
    auto watch = std::make_unique<BatteryWatch>(m_watchBus);
    connect(watch.get(), &AwakeWatch::readingChanged, this,
            [this, watch = watch.get()] { m_told.push_back(watch->reading()); });
    return watch;
}

void TestBatteryWatch::followsTheBattery_data() {
    QTest::addColumn<int>("floor");
    QTest::addColumn<bool>("onlyPluggedIn");
    QTest::addColumn<bool>("onBattery");
    QTest::addColumn<uint>("state");
    QTest::addColumn<double>("percentage");
    QTest::addColumn<QString>("why");

    QTest::newRow("discharging below the floor")
        << 20 << false << true << discharging << 19.6 << QStringLiteral("the battery is at 19 %");
    QTest::newRow("discharging at the floor")
        << 20 << false << true << discharging << 20.0 << QString();
    QTest::newRow("charging below the floor")
        << 20 << false << false << charging << 10.0 << QString();
    QTest::newRow("only plugged in, on battery") << 0 << true << true << discharging << 90.0
                                                 << QStringLiteral("the computer runs on battery");
    QTest::newRow("only plugged in, plugged in")
        << 0 << true << false << fullyCharged << 100.0 << QString();
    QTest::newRow("only plugged in, on battery below the floor")
        << 20 << true << true << discharging << 5.0 << QStringLiteral("the battery is at 5 %");
}

// Set up charging on the mains, then changed to the row's battery while the watch follows it.
void TestBatteryWatch::followsTheBattery() {
    QFETCH(int, floor);
    QFETCH(bool, onlyPluggedIn);
    QFETCH(bool, onBattery);
    QFETCH(uint, state);
    QFETCH(double, percentage);
    QFETCH(QString, why);

    setUpBattery(charging, 80.0);
    auto watch = makeWatch();
    watch->setLimits(floor, onlyPluggedIn);
    QTRY_COMPARE_WITH_TIMEOUT(watch->percentage(), std::optional<int>(80), 10000);
    QCOMPARE(watch->onBattery(), std::optional<bool>(false));
    QVERIFY(!watch->reading().matches);

    setOnBattery(onBattery);
    setProperty(displayDevice, QStringLiteral("org.freedesktop.UPower.Device"),
                QStringLiteral("State"), state);
    setProperty(displayDevice, QStringLiteral("org.freedesktop.UPower.Device"),
                QStringLiteral("Percentage"), percentage);
    QTRY_COMPARE_WITH_TIMEOUT(watch->percentage(), std::optional<int>(int(percentage)), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(watch->onBattery(), std::optional<bool>(onBattery), 10000);

    const AwakeWatch::Reading reading = watch->reading();
    QCOMPARE(reading.matches, !why.isEmpty());
    QCOMPARE(reading.why, why);
    QVERIFY(reading.applies);
    // Told whenever it changed, and only then.
    if (reading.matches) {
        QVERIFY(!m_told.empty());
        QVERIFY(m_told.back() == reading);
    }
    for (std::size_t i = 1; i < m_told.size(); ++i)
        QVERIFY(m_told[i] != m_told[i - 1]);
}

void TestBatteryWatch::doesNotApply_data() {
    QTest::addColumn<bool>("upower");
    QTest::newRow("no battery") << true;
    QTest::newRow("no UPower") << false;
}

void TestBatteryWatch::doesNotApply() {
    QFETCH(bool, upower);
    if (upower) {
        // UPower's display device with no battery behind it, on battery power all the same.
        setUpBattery(discharging, 5.0, false);
        setOnBattery(true);
    } else {
        QVERIFY(m_upower->stop());
    }
    const uint rulesBefore = matchRules();

    auto watch = makeWatch();
    watch->setLimits(50, true);
    QTRY_VERIFY_WITH_TIMEOUT(!watch->reading().applies, 10000);
    QCOMPARE(m_told.size(), std::size_t(1));
    QVERIFY(!watch->reading().matches);
    QVERIFY(!watch->percentage());
    QVERIFY(!watch->onBattery());
    // It listens all the same, for a battery or a UPower that comes later; without the limit it
    // stops.
    QTRY_VERIFY_WITH_TIMEOUT(matchRules() > rulesBefore, 10000);
    watch->setLimits(0, false);
    QTRY_COMPARE_WITH_TIMEOUT(matchRules(), rulesBefore, 10000);
}

// With no limit set the battery is read once, for the window, and not followed; a limit set
// later follows it, and taking the limit away again stops following it.
void TestBatteryWatch::listensOnlyWhileALimitIsSet() {
    setUpBattery(discharging, 10.0);
    setOnBattery(true);
    const uint rulesBefore = matchRules();

    auto watch = makeWatch();
    watch->setLimits(0, false);
    QTRY_COMPARE_WITH_TIMEOUT(watch->percentage(), std::optional<int>(10), 10000);
    QVERIFY(!watch->reading().matches);
    QVERIFY(watch->reading().applies);
    QCOMPARE(matchRules(), rulesBefore);

    watch->setLimits(20, false);
    QCOMPARE(watch->reading().why, QStringLiteral("the battery is at 10 %"));
    QTRY_VERIFY_WITH_TIMEOUT(matchRules() > rulesBefore, 10000);
    setProperty(displayDevice, QStringLiteral("org.freedesktop.UPower.Device"),
                QStringLiteral("Percentage"), 30.0);
    QTRY_VERIFY_WITH_TIMEOUT(!watch->reading().matches, 10000);

    watch->setLimits(0, false);
    QTRY_COMPARE_WITH_TIMEOUT(matchRules(), rulesBefore, 10000);
    QVERIFY(!watch->reading().matches);
}

// A battery plugged in while a limit is set is followed from then on.
void TestBatteryWatch::aBatteryThatComesLaterIsFollowed() {
    setUpBattery(discharging, 10.0, false);
    setOnBattery(true);
    auto watch = makeWatch();
    watch->setLimits(20, false);
    QTRY_VERIFY_WITH_TIMEOUT(!watch->reading().applies, 10000);

    setProperty(displayDevice, QStringLiteral("org.freedesktop.UPower.Device"),
                QStringLiteral("IsPresent"), true);
    QTRY_VERIFY_WITH_TIMEOUT(watch->reading().matches, 10000);
    QCOMPARE(watch->reading().why, QStringLiteral("the battery is at 10 %"));
}

// UPower stops and starts again (an update, a crash): the battery is read from the new one.
void TestBatteryWatch::aUPowerThatStartsAgainIsAskedAgain() {
    setUpBattery(charging, 80.0);
    auto watch = makeWatch();
    watch->setLimits(20, false);
    QTRY_COMPARE_WITH_TIMEOUT(watch->percentage(), std::optional<int>(80), 10000);

    QVERIFY(m_upower->stop());
    QTRY_VERIFY_WITH_TIMEOUT(!watch->reading().applies, 10000);
    QVERIFY(m_upower->start());
    setUpBattery(discharging, 12.0);
    setOnBattery(true);
    QTRY_VERIFY_WITH_TIMEOUT(watch->reading().matches, 10000);
    QCOMPARE(watch->reading().why, QStringLiteral("the battery is at 12 %"));
}

QTEST_GUILESS_MAIN(TestBatteryWatch)
#include "tst_battery_watch.moc"
