/*
 * Drives KeepAwakeController on a fake service that records the words it is sent and accepts or
 * refuses them on demand, with settings in a sandbox rebuilt for each test. A test typically
 * awaits init() or a setter so that the settings step is done, then toggles or holds, and checks
 * the signals, the getters, the recorded words and sometimes the settings file. The tick length
 * decides how time behaves: 0ms runs a countdown as fast as the event loop turns, while 1h means
 * no tick arrives during the test, so remaining() can be compared exactly.
 */
#include "fake_execution_state.h"
#include "keep_awake_controller.h"
#include "settings_sandbox.h"
#include "waiting_process.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstdint>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One hold of its own, waited for: the stand-in for Windows answers at once.
bool holdOnce(KeepAwakeController &controller, std::optional<std::chrono::seconds> length,
              std::optional<qint64> whilePid) {
    // True means the hold was taken, false that it was refused. With both length and whilePid
    // empty this is a plain "on", which follows the stored duration.
    return QCoro::waitFor(controller.holdOnce({length, std::nullopt, whilePid}));
}

// The words share the top bit, and the low bits say what is kept on: 0x80000003 is 0x80000000 | 2
// | 1. Dropping the display choice clears bit 1 and leaves 0x80000001; releasing clears bit 0 as
// well.
constexpr std::uint32_t displayOn = 0x80000003;
constexpr std::uint32_t systemOnly = 0x80000001;
constexpr std::uint32_t releaseWord = 0x80000000;

} // namespace

// QTest keeps its data columns in QVariant, so the enums used as column types must be known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(KeepAwakeDuration::Value)
Q_DECLARE_METATYPE(SystemWording::System)

// The controller's state machine: the lock, the countdown, the stored choices and its failures.
class TestKeepAwakeController : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartHasTheDefaults();
    void initRestoresStoredChoices_data();
    void initRestoresStoredChoices();
    void choicesSurviveARestart();
    void storeStepsFinishOnALaterTurn();
    void countdownReleasesAtTheLastTick_data();
    void countdownReleasesAtTheLastTick();
    void toggleWhileCountingReleasesAtOnce();
    void refusalsSetTheMessageUntilTheNextSuccessfulArm_data();
    void refusalsSetTheMessageUntilTheNextSuccessfulArm();
    void unsupportedServiceIsNeverCalled_data();
    void unsupportedServiceIsNeverCalled();
    void displayChoiceWhileHeldResendsAndKeepsTheCountdown();
    void refusedDisplayUpdateReleasesAndStillStores();
    void unchangedDisplayChoiceDoesNothing();
    void setDurationRestartsOrStopsTheCountdown();
    void setDurationWhileReleasedOnlyStores();
    void markThemeInitialisedStoresAndNotifiesNobody();
    void unwritableStoreKeepsTheAppRunning();

    void holdsOfTheirOwnLeaveTheStoredChoice();
    void holdsOfTheirOwnEndByThemselves();
    void holdsEndWithTheirProcess();
    void refusedHoldsSayWhy();

private:
    // A controller on the fake, ticking as fast as the event loop allows.
    std::unique_ptr<KeepAwakeController> makeController(std::chrono::milliseconds tick = 0ms) {
        // The service goes on consulting m_fake after this call, so a test can flip accept while
        // the controller lives. It also means that m_fake has to outlive the controller.
        return std::make_unique<KeepAwakeController>(m_fake.service(), tick);
    }

    std::unique_ptr<SettingsSandbox> m_settings;
    FakeExecutionState m_fake;
};

void TestKeepAwakeController::init() {
    m_settings = std::make_unique<SettingsSandbox>();
    // Clears the recorded words and any refusal left by the previous test, since QTest runs all
    // tests on one object.
    m_fake = {};
}

void TestKeepAwakeController::cleanup() {
    m_settings.reset();
}

void TestKeepAwakeController::firstStartHasTheDefaults() {
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &KeepAwakeController::changed);
    QCoro::waitFor(controller->init());

    // init() notifies once even when the store is empty and nothing differs from the defaults.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller->keepDisplayOn(), true);
    QCOMPARE(controller->themeInitialised(), false);
    QCOMPARE(controller->duration(), KeepAwakeDuration::indefinite);
    QCOMPARE(controller->isActive(), false);
    QCOMPARE(controller->remaining(), std::nullopt);
    QVERIFY(controller->errorMessage().isNull());
    QVERIFY(controller->supported());
    QVERIFY2(m_fake.words.empty(), "loading must never take the lock");
}

void TestKeepAwakeController::initRestoresStoredChoices_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<KeepAwakeDuration::Value>("duration");
    QTest::addColumn<bool>("keepDisplayOn");
    QTest::addColumn<bool>("themeInitialised");

    QTest::newRow("all three") << QByteArray("[General]\nautoReleaseDuration=hours4\n"
                                             "keepDisplayOn=false\nthemeInitialised=true\n")
                               << KeepAwakeDuration::hours4 << false << true;
    // Names are matched exactly, including case. An unmatched name falls back to indefinite
    // instead of failing the load.
    QTest::newRow("name in another case") << QByteArray("[General]\nautoReleaseDuration=Hours4\n")
                                          << KeepAwakeDuration::indefinite << true << false;
    QTest::newRow("no such name") << QByteArray("[General]\nautoReleaseDuration=hours3\n")
                                  << KeepAwakeDuration::indefinite << true << false;
    QTest::newRow("empty name") << QByteArray("[General]\nautoReleaseDuration=\n")
                                << KeepAwakeDuration::indefinite << true << false;
    // The themeInitialised half carries the proof: if 1 counted as a boolean the result would be
    // true, but the default false comes back. For keepDisplayOn, true is also the default, so that
    // half only shows that the word "yes" does no harm.
    QTest::newRow("words where booleans belong")
        << QByteArray("[General]\nkeepDisplayOn=yes\nthemeInitialised=1\n")
        << KeepAwakeDuration::indefinite << true << false;
    QTest::newRow("garbled file") << QByteArray("\xff\xfe[Gen\x00eral\nkeepDisplayOn\x01=false", 28)
                                  << KeepAwakeDuration::indefinite << true << false;
}

void TestKeepAwakeController::initRestoresStoredChoices() {
    QFETCH(QByteArray, file);
    QFETCH(KeepAwakeDuration::Value, duration);
    QFETCH(bool, keepDisplayOn);
    QFETCH(bool, themeInitialised);
    // Has to come before init(), which is the step that reads the stored choices.
    m_settings->writeFile(file);

    auto controller = makeController();
    QCoro::waitFor(controller->init());
    QCOMPARE(controller->duration(), duration);
    QCOMPARE(controller->keepDisplayOn(), keepDisplayOn);
    QCOMPARE(controller->themeInitialised(), themeInitialised);
    QCOMPARE(controller->isActive(), false);
}

void TestKeepAwakeController::choicesSurviveARestart() {
    {
        // This controller is destroyed at the end of the block while it still holds the lock, so
        // the next one knows only what reached the settings.
        auto controller = makeController();
        QCoro::waitFor(controller->init());
        QCoro::waitFor(controller->setKeepDisplayOn(false));
        QCoro::waitFor(controller->setDuration(KeepAwakeDuration::hours2));
        controller->toggle();
        QVERIFY(controller->isActive());
    }
    auto restarted = makeController();
    QCoro::waitFor(restarted->init());
    QCOMPARE(restarted->keepDisplayOn(), false);
    QCOMPARE(restarted->duration(), KeepAwakeDuration::hours2);
    QVERIFY2(!restarted->isActive(), "the lock itself is never restored");
    // The duration is stored by name, which ties the names to existing settings files: renaming
    // one would make init() fall back to indefinite.
    QVERIFY(m_settings->readFile().contains("autoReleaseDuration=hours2"));
}

// Pins down the order inside the setters: the new value is readable as soon as the call returns,
// but changed is emitted only once the storing step has finished on a later turn of the event
// loop.
void TestKeepAwakeController::storeStepsFinishOnALaterTurn() {
    auto controller = makeController();
    QCoro::waitFor(controller->init());
    QSignalSpy changed(controller.get(), &KeepAwakeController::changed);

    auto choosing = controller->setDuration(KeepAwakeDuration::hours1);
    // The task is still pending here, so the getter already says hours1 while the spy has counted
    // nothing.
    QCOMPARE(controller->duration(), KeepAwakeDuration::hours1);
    QCOMPARE(changed.count(), 0);
    QCoro::waitFor(choosing);
    QCOMPARE(changed.count(), 1);

    auto switching = controller->setKeepDisplayOn(false);
    QCOMPARE(changed.count(), 1);
    QCoro::waitFor(switching);
    QCOMPARE(changed.count(), 2);

    // The screen's entry points start the same operations and return before they finish.
    controller->chooseDuration(KeepAwakeDuration::hours8);
    QCOMPARE(changed.count(), 2);
    // There is no task to wait on here, so the test polls for the notification instead.
    QTRY_COMPARE(changed.count(), 3);
    QCOMPARE(controller->duration(), KeepAwakeDuration::hours8);
    // A number that matches no duration is ignored, and the earlier choice stays in force.
    controller->chooseDuration(42);
    QCOMPARE(controller->duration(), KeepAwakeDuration::hours8);
}

void TestKeepAwakeController::countdownReleasesAtTheLastTick_data() {
    QTest::addColumn<bool>("keepDisplayOn");
    QTest::addColumn<std::uint32_t>("word");
    QTest::newRow("display on") << true << displayOn;
    QTest::newRow("display may sleep") << false << systemOnly;
}

void TestKeepAwakeController::countdownReleasesAtTheLastTick() {
    QFETCH(bool, keepDisplayOn);
    QFETCH(std::uint32_t, word);
    auto controller = makeController();
    // Both choices are made while released, so they send no word; the first recorded word below is
    // the one from toggle().
    QCoro::waitFor(controller->setKeepDisplayOn(keepDisplayOn));
    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::minutes30));

    std::vector<std::optional<std::chrono::microseconds>> seen;
    // Connected after the setters so that their notifications are not counted. That makes seen[0]
    // the one from toggle(), and seen[n] the value after n ticks.
    connect(controller.get(), &KeepAwakeController::changed, this,
            [&] { seen.push_back(controller->remaining()); });
    QSignalSpy ended(controller.get(), &KeepAwakeController::releasedByItself);
    controller->toggle();
    QCOMPARE(m_fake.words, std::vector<std::uint32_t>{word});
    QVERIFY(controller->isActive());
    QCOMPARE(controller->remaining(), std::chrono::microseconds(30min));

    // A tick takes a whole second off remaining() whatever the timer interval, so 30 minutes need
    // 1800 ticks. At 0ms these are mere event loop turns, but still many enough to deserve more
    // than QTest's default five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isActive(), 20000);
    // One notification to start, one per tick down to one second, and the release.
    QCOMPARE(seen.size(), std::size_t(1 + 1799 + 1));
    QCOMPARE(seen[1], std::chrono::microseconds(30min - 1s));
    // After 1799 ticks, 1800 - 1799 = 1 second is left. The next tick does not report zero: it
    // releases, and the last notification carries an empty remaining().
    QCOMPARE(seen[1799], std::chrono::microseconds(1s));
    QCOMPARE(seen.back(), std::nullopt);
    QCOMPARE(m_fake.words, (std::vector<std::uint32_t>{word, releaseWord}));
    QCOMPARE(ended.count(), 1);
}

void TestKeepAwakeController::toggleWhileCountingReleasesAtOnce() {
    auto controller = makeController(1h);
    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::minutes30));
    controller->toggle();
    QSignalSpy changed(controller.get(), &KeepAwakeController::changed);
    QSignalSpy ended(controller.get(), &KeepAwakeController::releasedByItself);
    controller->toggle();
    QCOMPARE(changed.count(), 1);
    // releasedByItself is kept for holds that end without being told to, so switching off by hand
    // emits only changed.
    QCOMPARE(ended.count(), 0);
    QVERIFY(!controller->isActive());
    QCOMPARE(controller->remaining(), std::nullopt);
    QCOMPARE(m_fake.words.back(), releaseWord);

    // Asking for the state already in force does nothing at all.
    controller->setActive(false);
    QCOMPARE(changed.count(), 1);
    // One word to take the lock and one to release it; the repeated setActive(false) added none.
    QCOMPARE(m_fake.words.size(), std::size_t(2));
}

// The texts name Windows only on Windows; a controller made without a wording speaks for the
// system it runs on.
using System = SystemWording::System;

void TestKeepAwakeController::refusalsSetTheMessageUntilTheNextSuccessfulArm_data() {
    QTest::addColumn<System>("system");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("refusedUpdate");
    QTest::newRow("Windows") << System::windows
                             << QStringLiteral("Windows refused the wake-lock request.")
                             << QStringLiteral("Windows refused the wake-lock update.");
    QTest::newRow("Linux") << System::linux
                           << QStringLiteral("The system refused the wake-lock request.")
                           << QStringLiteral("The system refused the wake-lock update.");
}

void TestKeepAwakeController::refusalsSetTheMessageUntilTheNextSuccessfulArm() {
    QFETCH(System, system);
    QFETCH(QString, refused);
    QFETCH(QString, refusedUpdate);
    // The wording is passed in, so both rows can run on either system.
    auto controller = std::make_unique<KeepAwakeController>(m_fake.service(), SystemWording(system),
                                                            std::chrono::milliseconds(1h));
    QSignalSpy changed(controller.get(), &KeepAwakeController::changed);
    m_fake.accept = false;
    controller->toggle();
    // A refused attempt still notifies, because the error message has changed even though the lock
    // has not.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!controller->isActive());
    QCOMPARE(controller->errorMessage(), refused);

    m_fake.accept = true;
    controller->toggle();
    QVERIFY(controller->isActive());
    QVERIFY(controller->errorMessage().isNull());

    // A refused display update leaves a message that a later successful change keeps.
    m_fake.accept = false;
    // The lock is held at this point, so the change must be sent to the service, and the refusal
    // costs the controller its lock.
    QCoro::waitFor(controller->setKeepDisplayOn(false));
    QCOMPARE(controller->errorMessage(), refusedUpdate);
    m_fake.accept = true;
    // The lock is already gone, so this choice is stored without asking the service. Only taking
    // the lock successfully clears the message.
    QCoro::waitFor(controller->setKeepDisplayOn(true));
    QCOMPARE(controller->errorMessage(), refusedUpdate);

    // Made without a wording, the controller speaks for the system it runs on.
    if (system == SystemWording::running) {
        // Runs in just the row for the current system, since a controller without a wording would
        // give the other row's text wrong.
        KeepAwakeController running(m_fake.service(), 0ms);
        m_fake.accept = false;
        running.toggle();
        QCOMPARE(running.errorMessage(), refused);
    }
}

void TestKeepAwakeController::unsupportedServiceIsNeverCalled_data() {
    QTest::addColumn<System>("system");
    QTest::addColumn<QString>("unsupported");
    QTest::addColumn<QString>("idle");
    QTest::newRow("Windows")
        << System::windows
        << QStringLiteral("Keep-alive needs Windows; this platform is unsupported.")
        << QStringLiteral("Windows will sleep on its usual 45-minute idle timer.");
    QTest::newRow("Linux") << System::linux
                           << QStringLiteral(
                                  "Keeping awake needs systemd-logind, which is not running here.")
                           << QStringLiteral("The computer will sleep on its usual idle timer.");
}

void TestKeepAwakeController::unsupportedServiceIsNeverCalled() {
    QFETCH(System, system);
    QFETCH(QString, unsupported);
    QFETCH(QString, idle);
    // An empty function stands for a platform without the call. The controller must notice this up
    // front and report it, as invoking an empty std::function would throw.
    KeepAwakeController controller(KeepAwakeService(KeepAwakeService::SetExecutionState{}),
                                   SystemWording(system), 0ms);
    QSignalSpy changed(&controller, &KeepAwakeController::changed);
    QVERIFY(!controller.supported());
    controller.toggle();
    // The toggle has no lock to take, but it notifies once so that the message can be shown.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!controller.isActive());
    QCOMPARE(controller.errorMessage(), unsupported);
    QCOMPARE(SystemWording(system).idle(), idle);
}

void TestKeepAwakeController::displayChoiceWhileHeldResendsAndKeepsTheCountdown() {
    auto controller = makeController(1h);
    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::hours1));
    controller->toggle();
    QSignalSpy changed(controller.get(), &KeepAwakeController::changed);

    QCoro::waitFor(controller->setKeepDisplayOn(false));
    QCOMPARE(changed.count(), 1);
    // The new word replaces the old one directly. A release word in between would let go of the
    // lock for a moment.
    QCOMPARE(m_fake.words, (std::vector<std::uint32_t>{displayOn, systemOnly}));
    QVERIFY(controller->isActive());
    // Still the full hour: the update neither restarts nor stops the countdown, and no tick has
    // arrived yet.
    QCOMPARE(controller->remaining(), std::chrono::microseconds(1h));
}

void TestKeepAwakeController::refusedDisplayUpdateReleasesAndStillStores() {
    auto controller = makeController(1h);
    QCoro::waitFor(controller->init());
    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::hours1));
    controller->toggle();
    QSignalSpy changed(controller.get(), &KeepAwakeController::changed);

    m_fake.accept = false;
    QCoro::waitFor(controller->setKeepDisplayOn(false));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!controller->isActive());
    QCOMPARE(controller->remaining(), std::nullopt);
    // The fake records refused words too. systemOnly is the update that was turned down, and the
    // release word follows so that the earlier displayOn request does not stay in force.
    QCOMPARE(m_fake.words, (std::vector<std::uint32_t>{displayOn, systemOnly, releaseWord}));
    // The choice is the user's and is kept even though the service would not apply it to the
    // current hold.
    QVERIFY(m_settings->readFile().contains("keepDisplayOn=false"));
}

void TestKeepAwakeController::unchangedDisplayChoiceDoesNothing() {
    auto controller = makeController();
    QCoro::waitFor(controller->init());
    QSignalSpy changed(controller.get(), &KeepAwakeController::changed);
    // True is already the default, so this is a request for the value in force.
    QCoro::waitFor(controller->setKeepDisplayOn(true));
    QCOMPARE(changed.count(), 0);
    // An empty file also shows that init() does not write the defaults back.
    QVERIFY(m_settings->readFile().isEmpty());
}

void TestKeepAwakeController::setDurationRestartsOrStopsTheCountdown() {
    auto controller = makeController(0ms);
    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::minutes30));
    controller->toggle();
    // Lets more than ten ticks pass, so that a countdown which merely carried on could not be
    // mistaken for a fresh one.
    QTRY_VERIFY(controller->remaining() < std::chrono::microseconds(30min - 10s));

    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::hours2));
    // An empty optional compares as less than any value, so this check also proves that a
    // countdown is running. The minute of slack allows for ticks that arrive while the setter is
    // awaited.
    QVERIFY(controller->remaining() > std::chrono::microseconds(2h - 1min));
    QTRY_VERIFY(controller->remaining() < std::chrono::microseconds(2h - 10s));

    // The same choice again starts over from its full length.
    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::hours2));
    // The wait above ended with less than 2h - 10s left, so being over that same mark again is
    // possible only after a restart.
    QVERIFY(controller->remaining() > std::chrono::microseconds(2h - 10s));

    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::indefinite));
    QVERIFY(controller->isActive());
    QCOMPARE(controller->remaining(), std::nullopt);
    // One word for the whole test: changing the duration affects the countdown alone and does not
    // ask the service again.
    QCOMPARE(m_fake.words, std::vector<std::uint32_t>{displayOn});
}

void TestKeepAwakeController::setDurationWhileReleasedOnlyStores() {
    auto controller = makeController();
    QCoro::waitFor(controller->init());
    QSignalSpy changed(controller.get(), &KeepAwakeController::changed);
    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::hours8));
    QCOMPARE(changed.count(), 1);
    // The countdown belongs to a held lock, so choosing eight hours while released leaves it
    // empty.
    QCOMPARE(controller->remaining(), std::nullopt);
    QVERIFY(m_fake.words.empty());
    QVERIFY(m_settings->readFile().contains("autoReleaseDuration=hours8"));
}

void TestKeepAwakeController::markThemeInitialisedStoresAndNotifiesNobody() {
    auto controller = makeController();
    QCoro::waitFor(controller->init());
    QSignalSpy changed(controller.get(), &KeepAwakeController::changed);
    QCoro::waitFor(controller->markThemeInitialised());
    QVERIFY(controller->themeInitialised());
    // The flag is stored without a changed signal, unlike the duration and display choices.
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_settings->readFile().contains("themeInitialised=true"));
}

void TestKeepAwakeController::unwritableStoreKeepsTheAppRunning() {
    // Done before the controller exists, so both loading and saving meet the unwritable store.
    m_settings->makeUnwritable();
    auto controller = makeController(1h);
    QCoro::waitFor(controller->init());
    QSignalSpy changed(controller.get(), &KeepAwakeController::changed);
    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::hours4));
    QCoro::waitFor(controller->setKeepDisplayOn(false));
    // Both setters finish and notify although nothing can be saved; the choices then hold for this
    // run only.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(controller->duration(), KeepAwakeDuration::hours4);
    QCOMPARE(controller->keepDisplayOn(), false);
}

void TestKeepAwakeController::holdsOfTheirOwnLeaveTheStoredChoice() {
    auto controller = makeController(1h);
    QCoro::waitFor(controller->init());
    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::hours2));

    // A hold with its own length counts down from that length, 90 seconds here, and leaves
    // duration() at the stored hours2.
    QVERIFY(holdOnce(*controller, 90s, std::nullopt));
    QVERIFY(controller->isActive());
    QVERIFY(controller->oneOffHold());
    QCOMPARE(controller->remaining(), std::chrono::microseconds(90s));
    QCOMPARE(controller->duration(), KeepAwakeDuration::hours2);
    QCOMPARE(controller->whilePid(), std::nullopt);

    // A plain "on" goes back to the stored choice, and so does choosing one.
    QVERIFY(holdOnce(*controller, std::nullopt, std::nullopt));
    // The lock was held all along, so this "on" only swaps the 90 seconds for the stored two
    // hours.
    QVERIFY(!controller->oneOffHold());
    QCOMPARE(controller->remaining(), std::chrono::microseconds(2h));
    QVERIFY(holdOnce(*controller, 90s, std::nullopt));
    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::minutes30));
    QVERIFY(!controller->oneOffHold());
    QCOMPARE(controller->remaining(), std::chrono::microseconds(30min));
    // Three holds and a new duration later there is still one word: changing what ends a hold does
    // not take the lock again.
    QCOMPARE(m_fake.words.size(), std::size_t(1));

    // Turning off ends it too; the stored choice survives a restart.
    QVERIFY(holdOnce(*controller, 90s, std::nullopt));
    controller->toggle();
    QVERIFY(!controller->oneOffHold());
    QCOMPARE(controller->remaining(), std::nullopt);
    auto restarted = makeController();
    QCoro::waitFor(restarted->init());
    // The restart finds the last choice made through setDuration(); the 90 seconds were not
    // written.
    QCOMPARE(restarted->duration(), KeepAwakeDuration::minutes30);
}

void TestKeepAwakeController::holdsOfTheirOwnEndByThemselves() {
    auto controller = makeController(1ms);
    QCoro::waitFor(controller->init());
    QSignalSpy released(controller.get(), &KeepAwakeController::releasedByItself);
    // Three ticks of 1ms each, so this three-second hold is over within milliseconds.
    QVERIFY(holdOnce(*controller, 3s, std::nullopt));
    QTRY_VERIFY(!controller->isActive());
    QCOMPARE(released.count(), 1);
    QVERIFY(!controller->oneOffHold());
    QCOMPARE(m_fake.words.back(), releaseWord);
}

void TestKeepAwakeController::holdsEndWithTheirProcess() {
    // With an hour between ticks the countdown cannot end these holds, so any release comes from
    // watching the process.
    auto controller = makeController(1h);
    QCoro::waitFor(controller->init());
    QSignalSpy released(controller.get(), &KeepAwakeController::releasedByItself);

    QProcess sleeper;
    waiting_process::startWaiting(sleeper);
    QVERIFY(sleeper.waitForStarted());
    // The hold has both a length and a process, and whichever ends first releases it.
    QVERIFY(holdOnce(*controller, 1h, sleeper.processId()));
    QCOMPARE(controller->whilePid(), sleeper.processId());
    QCOMPARE(controller->remaining(), std::chrono::microseconds(1h));
    sleeper.kill();
    QVERIFY(sleeper.waitForFinished());
    QTRY_VERIFY(!controller->isActive());
    QCOMPARE(released.count(), 1);
    // The process id is cleared together with the lock, so an ended hold no longer names it.
    QCOMPARE(controller->whilePid(), std::nullopt);

    // A process that has ended before the watch begins releases at once, never holds forever.
    QVERIFY(holdOnce(*controller, std::nullopt, sleeper.processId()));
    QTRY_VERIFY(!controller->isActive());
    QCOMPARE(released.count(), 2);
}

void TestKeepAwakeController::refusedHoldsSayWhy() {
    m_fake.accept = false;
    auto controller = makeController(1h);
    QCoro::waitFor(controller->init());
    // A refused hold must leave no half-made state behind: no active lock and no one-off mark,
    // just the message that tells the caller why.
    QVERIFY(!holdOnce(*controller, 90s, std::nullopt));
    QVERIFY(!controller->isActive());
    QVERIFY(!controller->oneOffHold());
    QVERIFY(!controller->errorMessage().isEmpty());
}

QTEST_GUILESS_MAIN(TestKeepAwakeController)
#include "tst_keep_awake_controller.moc"
