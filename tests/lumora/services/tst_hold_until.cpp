#include "clock_watch.h"
#include "desktop_buses.h"
#include "keep_awake_controller.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The moment every case starts at, in a zone with an offset of its own.
const QDateTime start(QDate(2026, 12, 23), QTime(18, 0), QTimeZone(3600));

// Switches this process's time zone, as a user who travels does, and back when it goes.
class ZoneSwitch {
public:
    ZoneSwitch() : m_before(qgetenv("TZ")) {}
    ~ZoneSwitch() {
        if (m_before.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_before);
        ::tzset();
    }
    void to(const char *zone) {
        qputenv("TZ", zone);
        ::tzset();
    }

private:
    QByteArray m_before;
};

} // namespace

// Holds until a time end at that moment on the clock, however time passes meanwhile; lengths
// count the time the computer is awake for, whatever the clock says.
class TestHoldUntil : public QObject {
    Q_OBJECT

public:
    enum class Event { lateTick, sleptTwoHours, zoneChanged, clockSetBack, clockSetToTheMoment };
    Q_ENUM(Event)

private slots:
    void theClockDecides_data();
    void theClockDecides();
    void lengthsKnowNoMomentOnTheClock();
    void wakingFromSleepReleasesAtOnce();

private:
    // A controller on a stand-in for Windows that holds at once, reading `m_now`, whose own
    // ticks never come during a case: each case delivers them itself through checkClock().
    std::unique_ptr<KeepAwakeController> makeController() {
        auto controller = std::make_unique<KeepAwakeController>(
            KeepAwakeService([](std::uint32_t) -> std::uint32_t { return 0x80000000u; }), 1h);
        controller->setClock([this] { return m_now; });
        return controller;
    }

    QDateTime m_now;
};

void TestHoldUntil::theClockDecides_data() {
    QTest::addColumn<Event>("event");
    // The time left after the event, or zero where it releases.
    QTest::addColumn<qint64>("secondsLeft");

    // Held until 19:00, one hour after the start; one second of it has been counted.
    QTest::newRow("a tick three seconds late") << Event::lateTick << qint64(3600 - 4);
    QTest::newRow("two hours asleep") << Event::sleptTwoHours << qint64(0);
    QTest::newRow("the time zone changed") << Event::zoneChanged << qint64(3600 - 1);
    QTest::newRow("the clock set back an hour") << Event::clockSetBack << qint64(7200 - 1);
    QTest::newRow("the clock set to the moment") << Event::clockSetToTheMoment << qint64(0);
}

void TestHoldUntil::theClockDecides() {
    QFETCH(Event, event);
    QFETCH(qint64, secondsLeft);

    ZoneSwitch zone;
    zone.to("UTC");
    m_now = start;
    auto controller = makeController();
    QSignalSpy released(controller.get(), &KeepAwakeController::releasedByItself);
    const QDateTime moment = start.addSecs(3600);
    QVERIFY(QCoro::waitFor(controller->holdOnce({std::nullopt, moment, std::nullopt})));
    QCOMPARE(controller->releaseAt(), moment);
    QCOMPARE(controller->remaining(), std::chrono::microseconds(1h));
    m_now = m_now.addSecs(1);
    controller->checkClock();

    switch (event) {
    case Event::lateTick:
        m_now = m_now.addSecs(3);
        break;
    case Event::sleptTwoHours:
        m_now = m_now.addSecs(7200);
        break;
    case Event::zoneChanged:
        zone.to("Asia/Tokyo");
        break;
    case Event::clockSetBack:
        m_now = m_now.addSecs(-3600);
        break;
    case Event::clockSetToTheMoment:
        m_now = moment;
        break;
    }
    controller->checkClock();

    QCOMPARE(controller->isActive(), secondsLeft > 0);
    QCOMPARE(released.count(), secondsLeft > 0 ? 0 : 1);
    if (secondsLeft == 0) {
        QCOMPARE(controller->remaining(), std::nullopt);
        QCOMPARE(controller->releaseAt(), std::nullopt);
        return;
    }
    QCOMPARE(controller->remaining(), std::chrono::microseconds(std::chrono::seconds(secondsLeft)));
    // Whatever happened, the hold ends at its moment and not a second later.
    QCOMPARE(controller->releaseAt(), moment);
    m_now = moment.addSecs(-1);
    controller->checkClock();
    QVERIFY(controller->isActive());
    m_now = moment;
    controller->checkClock();
    QVERIFY(!controller->isActive());
    QCOMPARE(released.count(), 1);
}

void TestHoldUntil::lengthsKnowNoMomentOnTheClock() {
    m_now = start;
    auto controller = makeController();
    QVERIFY(QCoro::waitFor(controller->holdOnce({1h, std::nullopt, std::nullopt})));
    // A length knows no moment: sleep, a clock set, neither counts.
    m_now = m_now.addSecs(7200);
    controller->checkClock();
    QVERIFY(controller->isActive());
    QCOMPARE(controller->releaseAt(), std::nullopt);
    QCOMPARE(controller->remaining(), std::chrono::microseconds(1h));
}

void TestHoldUntil::wakingFromSleepReleasesAtOnce() {
    DesktopBuses buses;
    QVERIFY(buses.start());
    m_now = start;
    auto controller = makeController();
    ClockWatch watch(buses.systemBus());
    connect(&watch, &ClockWatch::jumped, controller.get(), &KeepAwakeController::checkClock);
    QSignalSpy released(controller.get(), &KeepAwakeController::releasedByItself);
    QVERIFY(QCoro::waitFor(controller->holdOnce({std::nullopt, start.addSecs(3600), {}})));

    // The computer slept two hours; the countdown's timers stood still meanwhile.
    m_now = start.addSecs(7200);
    auto emitSignal = QDBusMessage::createMethodCall(
        buses.logind().name(), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    emitSignal << QStringLiteral("org.freedesktop.login1.Manager")
               << QStringLiteral("PrepareForSleep") << QStringLiteral("b")
               << QVariantList{QVariant(false)};
    QCOMPARE(buses.logind().probe().call(emitSignal, QDBus::Block, 5000).type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE(released.count(), 1);
    QVERIFY(!controller->isActive());
}

QTEST_GUILESS_MAIN(TestHoldUntil)
#include "tst_hold_until.moc"
