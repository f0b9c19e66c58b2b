#include "desktop_buses.h"
#include "keep_awake_controller.h"
#include "linux_wake_lock.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t displayOn = 0x80000003;
constexpr std::uint32_t systemOnly = 0x80000001;
constexpr std::uint32_t releaseWord = 0x80000000;

const QStringList lumoraLock{QStringLiteral("sleep:idle Lumora block")};
const QStringList lumoraInhibit{QStringLiteral("Lumora")};
const QString refusedMessage = QStringLiteral("The system refused the wake-lock request.");
const QString refusedUpdateMessage = QStringLiteral("The system refused the wake-lock update.");

// What each open descriptor of this process refers to, such as "pipe:[4711]".
QStringList openDescriptors() {
    QStringList targets;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        targets.append(QString::fromStdString(std::filesystem::read_symlink(entry, error)));
    return targets;
}

} // namespace

// The Linux wake lock against logind and a screen saver on private buses.
class TestLinuxWakeLock : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachWordHoldsWhatItNames_data();
    void eachWordHoldsWhatItNames();
    void displaySwitchWhileHeldKeepsTheLogindLock();
    void thousandTogglesLeaveNothingBehind();
    void childProcessesDoNotKeepTheLock();
    void displayWordRefusedWithoutScreenSaver();
    void vanishedLogindRefusesTheNextRequest();
    void logindThatNeverAnswersIsRefusedInTime();

private:
    std::unique_ptr<LinuxWakeLock> makeLock() {
        return std::make_unique<LinuxWakeLock>(m_buses->systemBus(), m_buses->sessionBus());
    }

    // A controller on a wake lock of its own, as the application makes it.
    std::unique_ptr<KeepAwakeController> makeController() {
        std::shared_ptr<LinuxWakeLock> lock = makeLock();
        return std::make_unique<KeepAwakeController>(
            KeepAwakeService([lock](std::uint32_t word) { return lock->setExecutionState(word); }));
    }

    std::unique_ptr<DesktopBuses> m_buses;
};

void TestLinuxWakeLock::init() {
    m_buses = std::make_unique<DesktopBuses>();
    QVERIFY(m_buses->start());
}

void TestLinuxWakeLock::cleanup() {
    m_buses.reset();
}

void TestLinuxWakeLock::eachWordHoldsWhatItNames_data() {
    QTest::addColumn<std::vector<std::uint32_t>>("words");
    // Windows' answer to each: the word in force before it, or zero for a refusal.
    QTest::addColumn<std::vector<std::uint32_t>>("answers");
    QTest::addColumn<QStringList>("locks");
    QTest::addColumn<QStringList>("inhibits");

    using Words = std::vector<std::uint32_t>;
    QTest::newRow("display on") << Words{displayOn} << Words{releaseWord} << lumoraLock
                                << lumoraInhibit;
    QTest::newRow("system only") << Words{systemOnly} << Words{releaseWord} << lumoraLock
                                 << QStringList();
    QTest::newRow("display on, released")
        << Words{displayOn, releaseWord} << Words{releaseWord, displayOn} << QStringList()
        << QStringList();
    QTest::newRow("system only, released")
        << Words{systemOnly, releaseWord} << Words{releaseWord, systemOnly} << QStringList()
        << QStringList();
    QTest::newRow("display on twice")
        << Words{displayOn, displayOn} << Words{releaseWord, displayOn} << lumoraLock
        << lumoraInhibit;
    QTest::newRow("display switched off")
        << Words{displayOn, systemOnly} << Words{releaseWord, displayOn} << lumoraLock
        << QStringList();
    QTest::newRow("display switched on")
        << Words{systemOnly, displayOn} << Words{releaseWord, systemOnly} << lumoraLock
        << lumoraInhibit;
    QTest::newRow("release with nothing held")
        << Words{releaseWord} << Words{releaseWord} << QStringList() << QStringList();
    // Words without ES_CONTINUOUS only nudge Windows' idle timers; there is nothing to hold.
    QTest::newRow("not one of the three words")
        << Words{0x00000001, 0x80000002} << Words{0, 0} << QStringList() << QStringList();
}

void TestLinuxWakeLock::eachWordHoldsWhatItNames() {
    QFETCH(std::vector<std::uint32_t>, words);
    QFETCH(std::vector<std::uint32_t>, answers);
    QFETCH(QStringList, locks);
    QFETCH(QStringList, inhibits);

    auto lock = makeLock();
    std::vector<std::uint32_t> answered;
    for (const std::uint32_t word : words)
        answered.push_back(lock->setExecutionState(word));

    QCOMPARE(answered, answers);
    // logind notices a closed lock only when its end of the pipe hangs up.
    QTRY_COMPARE(m_buses->inhibitors(), locks);
    QCOMPARE(m_buses->screenSaverInhibits(), inhibits);
}

void TestLinuxWakeLock::displaySwitchWhileHeldKeepsTheLogindLock() {
    auto controller = makeController();
    controller->toggle();
    QVERIFY(controller->isActive());

    for (const bool display : {false, true, false, true}) {
        QCoro::waitFor(controller->setKeepDisplayOn(display));
        QVERIFY(controller->isActive());
        QCOMPARE(m_buses->screenSaverInhibits(), display ? lumoraInhibit : QStringList());
        QCOMPARE(m_buses->inhibitors(), lumoraLock);
    }
    // The lock taken by the first request is the one still held.
    QCOMPARE(m_buses->logindInhibitCalls(), 1);
}

void TestLinuxWakeLock::thousandTogglesLeaveNothingBehind() {
    auto controller = makeController();
    // Anything the first round trips open once and keep (such as D-Bus's own state) is not a
    // leftover of a toggle.
    controller->toggle();
    controller->toggle();
    const auto descriptors = openDescriptors().size();

    for (int i = 0; i < 1000; ++i) {
        controller->toggle();
        QCOMPARE(controller->isActive(), i % 2 == 0);
        // Now and then the display choice changes while the lock is held.
        if (i % 10 == 0)
            QCoro::waitFor(controller->setKeepDisplayOn(!controller->keepDisplayOn()));
    }

    QVERIFY(!controller->isActive());
    QCOMPARE(controller->errorMessage(), QString());
    QCOMPARE(openDescriptors().size(), descriptors);
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());
    QCOMPARE(m_buses->screenSaverInhibits(), QStringList());
}

void TestLinuxWakeLock::childProcessesDoNotKeepTheLock() {
    auto lock = makeLock();
    QVERIFY(lock->setExecutionState(systemOnly));

    // A child started while the lock is held would keep it alive past the release if it
    // inherited the descriptor.
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(child.waitForStarted(5000));

    QVERIFY(lock->setExecutionState(releaseWord));
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());
    QCOMPARE(child.state(), QProcess::Running);
    child.kill();
    child.waitForFinished(5000);
}

void TestLinuxWakeLock::displayWordRefusedWithoutScreenSaver() {
    QVERIFY(m_buses->screenSaver().stop());
    auto controller = makeController();
    QVERIFY(controller->supported());

    controller->toggle();
    QVERIFY(!controller->isActive());
    QCOMPARE(controller->errorMessage(), refusedMessage);
    // The logind lock taken for the refused request is let go again.
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());

    QCoro::waitFor(controller->setKeepDisplayOn(false));
    controller->toggle();
    QVERIFY(controller->isActive());
    QCOMPARE(m_buses->inhibitors(), lumoraLock);

    // Asking for the display while the lock is held is refused too, and the lock is let go.
    QCoro::waitFor(controller->setKeepDisplayOn(true));
    QVERIFY(!controller->isActive());
    QCOMPARE(controller->errorMessage(), refusedUpdateMessage);
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());
}

void TestLinuxWakeLock::vanishedLogindRefusesTheNextRequest() {
    auto controller = makeController();
    const QStringList before = openDescriptors();
    controller->toggle();
    QVERIFY(controller->isActive());
    QCOMPARE(m_buses->screenSaverInhibits(), lumoraInhibit);
    // The lock is the one descriptor the request added: logind's end of a pipe.
    QStringList lock = openDescriptors();
    for (const QString &target : before)
        lock.removeOne(target);
    QCOMPARE(lock.size(), 1);
    QVERIFY2(lock.front().startsWith(QStringLiteral("pipe:")), qPrintable(lock.front()));

    QVERIFY(m_buses->logind().stop());
    QCoro::waitFor(controller->setKeepDisplayOn(false));
    QVERIFY(!controller->isActive());
    QCOMPARE(controller->errorMessage(), refusedUpdateMessage);
    // The void lock is closed and the cookie given back all the same. (The stopped mock's own
    // pipes to this process are gone too, so only the lock's pipe is looked for.)
    QVERIFY(!openDescriptors().contains(lock.front()));
    QCOMPARE(m_buses->screenSaverInhibits(), QStringList());

    controller->toggle();
    QVERIFY(!controller->isActive());
    QCOMPARE(controller->errorMessage(), refusedMessage);

    // A logind that comes back is used again.
    QVERIFY(m_buses->logind().start());
    controller->toggle();
    QVERIFY(controller->isActive());
    QCOMPARE(m_buses->inhibitors(), lumoraLock);
}

void TestLinuxWakeLock::logindThatNeverAnswersIsRefusedInTime() {
    auto lock = makeLock();
    // From here on logind takes the request and then stops answering anyone.
    const BusMock &logind = m_buses->logind();
    auto hang = QDBusMessage::createMethodCall(
        logind.name(), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"));
    hang << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("Inhibit")
         << QStringLiteral("ssss") << QStringLiteral("h") << QStringLiteral("time.sleep(60)");
    QCOMPARE(logind.probe().call(hang, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(lock->setExecutionState(systemOnly), 0u);
    // It did wait for logind (an error answered at once takes milliseconds), and no longer than
    // the call's time limit allows. Qt runs the bus's time limit on a coarse timer, which may
    // fire up to 5 % early, so only half the limit is a safe floor; a busy machine only adds.
    QCOMPARE_GE(timer.elapsed(), BusService::callTimeoutMs / 2);
    QCOMPARE_LT(timer.elapsed(), BusService::callTimeoutMs + 5000);
}

QTEST_GUILESS_MAIN(TestLinuxWakeLock)
#include "tst_linux_wake_lock.moc"
