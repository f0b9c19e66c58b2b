#include "desktop_buses.h"
#include "keep_awake_controller.h"
#include "linux_wake_lock.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

using Scope = WakeLock::Scope;
using Answer = WakeLock::Answer;

const QStringList lumoraLock{QStringLiteral("sleep:idle Lumora block")};
const QStringList lumoraInhibit{QStringLiteral("Lumora")};
const QString refusedMessage = QStringLiteral("The system refused the wake-lock request.");
const QString refusedUpdateMessage = QStringLiteral("The system refused the wake-lock update.");

// One step of a table: a scope to acquire, or nothing for a release.
using Step = std::optional<Scope>;

// What each open descriptor of this process refers to, such as "pipe:[4711]".
QStringList openDescriptors() {
    QStringList targets;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        targets.append(QString::fromStdString(std::filesystem::read_symlink(entry, error)));
    return targets;
}

Answer acquire(WakeLock &lock, Scope scope) {
    return QCoro::waitFor(lock.acquire(scope));
}

void settle(KeepAwakeController &controller) {
    QCoro::waitFor(controller.settled());
}

// The longest gap between two turns of this thread's event loop while `running` holds, as seen
// by a timer that should fire every 20 ms. A thread that waits on the bus shows the whole wait
// (seconds); a busy machine shows some tens of milliseconds.
qint64 longestGapWhile(const std::function<bool()> &running) {
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QElapsedTimer since;
    qint64 longest = 0;
    QObject::connect(&beat, &QTimer::timeout,
                     [&] { longest = std::max(longest, since.restart()); });
    since.start();
    beat.start(20);
    QElapsedTimer limit;
    limit.start();
    while (running() && limit.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return longest;
}

// A window hold whose window the test shows and hides.
class ShownWindow final : public WindowDisplayHold {
public:
    bool hold() override {
        wanted = true;
        return shown;
    }
    void release() override { wanted = false; }
    void setListener(std::function<void(bool)> listener) override {
        m_listener = std::move(listener);
    }
    void show(bool shownNow) {
        shown = shownNow;
        if (wanted && m_listener)
            m_listener(shown);
    }

    bool shown = true;
    // Asked to hold, and not released since.
    bool wanted = false;

private:
    std::function<void(bool)> m_listener;
};

} // namespace

// The Linux wake lock against logind and a screen saver on private buses.
class TestLinuxWakeLock : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachRequestHoldsWhatItNames_data();
    void eachRequestHoldsWhatItNames();
    void displaySwitchWhileHeldKeepsTheLogindLock();
    void thousandTogglesLeaveNothingBehind();
    void childProcessesDoNotKeepTheLock();
    void displayFollowsTheScreenSaver();
    void vanishedLogindRefusesTheNextRequest();
    void logindThatStartsAgainIsAskedAgainWhileHeld_data();
    void logindThatStartsAgainIsAskedAgainWhileHeld();
    void aLockAskedForAndRenewedAtOnceIsAskedForOnce();
    void slowLogindFreezesNothingAndTheLastChoiceWins();
    void logindThatNeverAnswersIsRefusedInTime();
    void windowHoldsTheDisplayWhereNothingElseCan();
    void slowPortalLeavesNoInhibitBehind_data();
    void slowPortalLeavesNoInhibitBehind();

private:
    std::unique_ptr<LinuxWakeLock> makeLock() {
        return std::make_unique<LinuxWakeLock>(m_buses->systemBus(),
                                               [this] { return m_buses->sessionBus(); });
    }

    // A controller on a wake lock of its own, as the application makes it.
    std::unique_ptr<KeepAwakeController> makeController() {
        return std::make_unique<KeepAwakeController>(std::unique_ptr<WakeLock>(makeLock()));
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

void TestLinuxWakeLock::eachRequestHoldsWhatItNames_data() {
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::addColumn<std::vector<Answer>>("answers");
    QTest::addColumn<QStringList>("locks");
    QTest::addColumn<QStringList>("inhibits");

    using Steps = std::vector<Step>;
    using Answers = std::vector<Answer>;
    const Step display = Scope::systemAndDisplay;
    const Step system = Scope::system;
    const Step release = std::nullopt;
    const Answer held = Answer::held;
    QTest::newRow("display on") << Steps{display} << Answers{held} << lumoraLock << lumoraInhibit;
    QTest::newRow("system only") << Steps{system} << Answers{held} << lumoraLock << QStringList();
    QTest::newRow("display on, released")
        << Steps{display, release} << Answers{held} << QStringList() << QStringList();
    QTest::newRow("system only, released")
        << Steps{system, release} << Answers{held} << QStringList() << QStringList();
    QTest::newRow("display on twice")
        << Steps{display, display} << Answers{held, held} << lumoraLock << lumoraInhibit;
    QTest::newRow("display switched off")
        << Steps{display, system} << Answers{held, held} << lumoraLock << QStringList();
    QTest::newRow("display switched on")
        << Steps{system, display} << Answers{held, held} << lumoraLock << lumoraInhibit;
    QTest::newRow("release with nothing held")
        << Steps{release} << Answers{} << QStringList() << QStringList();
}

void TestLinuxWakeLock::eachRequestHoldsWhatItNames() {
    QFETCH(std::vector<Step>, steps);
    QFETCH(std::vector<Answer>, answers);
    QFETCH(QStringList, locks);
    QFETCH(QStringList, inhibits);

    auto lock = makeLock();
    std::vector<Answer> answered;
    for (const Step &step : steps) {
        if (step)
            answered.push_back(acquire(*lock, *step));
        else
            QCoro::waitFor(lock->release());
    }

    QCOMPARE(answered, answers);
    // logind notices a closed lock only when its end of the pipe hangs up; the screen saver
    // hears of a given-back cookie a moment after it was sent.
    QTRY_COMPARE(m_buses->inhibitors(), locks);
    QTRY_COMPARE(m_buses->screenSaverInhibits(), inhibits);
}

void TestLinuxWakeLock::displaySwitchWhileHeldKeepsTheLogindLock() {
    auto controller = makeController();
    controller->toggle();
    settle(*controller);
    QVERIFY(controller->isActive());

    for (const bool display : {false, true, false, true}) {
        QCoro::waitFor(controller->setKeepDisplayOn(display));
        QVERIFY(controller->isActive());
        QTRY_COMPARE(m_buses->screenSaverInhibits(), display ? lumoraInhibit : QStringList());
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
    settle(*controller);
    controller->toggle();
    settle(*controller);
    const auto descriptors = openDescriptors().size();

    for (int i = 0; i < 1000; ++i) {
        controller->toggle();
        settle(*controller);
        QCOMPARE(controller->isActive(), i % 2 == 0);
        // Now and then the display choice changes while the lock is held.
        if (i % 10 == 0)
            QCoro::waitFor(controller->setKeepDisplayOn(!controller->keepDisplayOn()));
    }

    QVERIFY(!controller->isActive());
    QCOMPARE(controller->errorMessage(), QString());
    QCOMPARE(openDescriptors().size(), descriptors);
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());
    QTRY_COMPARE(m_buses->screenSaverInhibits(), QStringList());
}

void TestLinuxWakeLock::childProcessesDoNotKeepTheLock() {
    auto lock = makeLock();
    QCOMPARE(acquire(*lock, Scope::system), Answer::held);

    // A child started while the lock is held would keep it alive past the release if it
    // inherited the descriptor.
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(child.waitForStarted(5000));

    QCoro::waitFor(lock->release());
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());
    QCOMPARE(child.state(), QProcess::Running);
    child.kill();
    child.waitForFinished(5000);
}

void TestLinuxWakeLock::displayFollowsTheScreenSaver() {
    QVERIFY(m_buses->screenSaver().stop());
    auto controller = makeController();

    // Without a screen saver the computer is kept awake all the same, and that is said.
    controller->toggle();
    settle(*controller);
    QVERIFY(controller->isActive());
    QVERIFY(!controller->displayHeld());
    QCOMPARE(controller->errorMessage(), QString());
    QCOMPARE(m_buses->inhibitors(), lumoraLock);

    // One that starts later is asked at once; one that starts again (a crash, an upgrade) knows
    // nothing of the requests made before, and is asked again.
    for (int start = 0; start < 2; ++start) {
        QVERIFY(m_buses->screenSaver().start());
        QTRY_COMPARE(m_buses->screenSaverInhibits(), lumoraInhibit);
        QTRY_VERIFY(controller->displayHeld());
        QVERIFY(m_buses->screenSaver().stop());
        QTRY_VERIFY(!controller->displayHeld());
    }
    QVERIFY(controller->isActive());

    // With the display let go, a screen saver that comes back is left alone.
    QCoro::waitFor(controller->setKeepDisplayOn(false));
    QVERIFY(m_buses->screenSaver().start());
    QTRY_VERIFY(controller->displayHeld());
    QCOMPARE(m_buses->screenSaverInhibits(), QStringList());
    QCOMPARE(m_buses->inhibitors(), lumoraLock);
}

void TestLinuxWakeLock::vanishedLogindRefusesTheNextRequest() {
    auto controller = makeController();
    const QStringList before = openDescriptors();
    controller->toggle();
    settle(*controller);
    QVERIFY(controller->isActive());
    QCOMPARE(m_buses->screenSaverInhibits(), lumoraInhibit);
    // The lock is the one pipe the request added: logind's end of it.
    QStringList lock = openDescriptors();
    for (const QString &target : before)
        lock.removeOne(target);
    // (The session bus is connected to with the first request for the display.)
    lock = lock.filter(QStringLiteral("pipe:"));
    QCOMPARE(lock.size(), 1);

    QVERIFY(m_buses->logind().stop());
    QCoro::waitFor(controller->setKeepDisplayOn(false));
    QVERIFY(!controller->isActive());
    QCOMPARE(controller->errorMessage(), refusedUpdateMessage);
    // The void lock is closed and the cookie given back all the same. (The stopped mock's own
    // pipes to this process are gone too, so only the lock's pipe is looked for.)
    QVERIFY(!openDescriptors().contains(lock.front()));
    QTRY_COMPARE(m_buses->screenSaverInhibits(), QStringList());

    // With no logind on the bus at all, there is nothing to ask.
    controller->toggle();
    settle(*controller);
    QVERIFY(!controller->isActive());
    QCOMPARE(controller->errorMessage(),
             QStringLiteral("Keeping awake needs systemd-logind, which is not running here."));

    // A logind that comes back is used again.
    QVERIFY(m_buses->logind().start());
    controller->toggle();
    settle(*controller);
    QVERIFY(controller->isActive());
    QCOMPARE(m_buses->inhibitors(), lumoraLock);
    QCOMPARE(m_buses->logindInhibitCalls(), 1);
}

void TestLinuxWakeLock::aLockAskedForAndRenewedAtOnceIsAskedForOnce() {
    // A request that takes the lock while the watch sees logind come onto the bus (its start
    // is told a moment later) asks the same logind: one lock is enough, and one is asked for.
    LogindInhibitor inhibitor(m_buses->systemBus());
    QVERIFY(QCoro::waitFor(inhibitor.revalidate()));
    auto held = inhibitor.hold();
    auto renewed = inhibitor.renew();
    QVERIFY(QCoro::waitFor(std::move(held)));
    QVERIFY(QCoro::waitFor(std::move(renewed)));
    QVERIFY(inhibitor.isHeld());
    QCOMPARE(m_buses->logindInhibitCalls(), 1);
    QCOMPARE(m_buses->inhibitors(), lumoraLock);
}

void TestLinuxWakeLock::logindThatStartsAgainIsAskedAgainWhileHeld_data() {
    QTest::addColumn<bool>("held");
    QTest::addColumn<QStringList>("locks");

    QTest::newRow("held") << true << lumoraLock;
    QTest::newRow("released") << false << QStringList();
}

void TestLinuxWakeLock::logindThatStartsAgainIsAskedAgainWhileHeld() {
    QFETCH(bool, held);
    QFETCH(QStringList, locks);

    auto controller = makeController();
    const QStringList before = openDescriptors();
    controller->toggle();
    settle(*controller);
    QVERIFY(controller->isActive());
    // The lock is the one pipe the request added (as in vanishedLogindRefusesTheNextRequest).
    QStringList firstLock = openDescriptors();
    for (const QString &target : before)
        firstLock.removeOne(target);
    firstLock = firstLock.filter(QStringLiteral("pipe:"));
    QCOMPARE(firstLock.size(), 1);
    if (!held) {
        controller->toggle();
        settle(*controller);
    }

    // A logind that restarts (an upgrade) knows nothing of the locks the one before gave.
    QVERIFY(m_buses->logind().stop());
    QVERIFY(m_buses->logind().start());
    QTRY_COMPARE(m_buses->inhibitors(), locks);
    QCOMPARE(m_buses->logindInhibitCalls(), held ? 1 : 0);
    QCOMPARE(controller->isActive(), held);
    QTRY_COMPARE(m_buses->screenSaverInhibits(), held ? lumoraInhibit : QStringList());

    // The void lock is closed. (The restarted mock's own pipes to this process are new, so
    // only the first lock's pipe is looked for.)
    QTRY_VERIFY(!openDescriptors().contains(firstLock.front()));

    // The new lock is the one a later change keeps, and the one let go.
    if (held) {
        QCoro::waitFor(controller->setKeepDisplayOn(false));
        QVERIFY(controller->isActive());
        QCOMPARE(m_buses->inhibitors(), lumoraLock);
        controller->toggle();
        settle(*controller);
        QTRY_COMPARE(m_buses->inhibitors(), QStringList());
    }
}

void TestLinuxWakeLock::slowLogindFreezesNothingAndTheLastChoiceWins() {
    QVERIFY(m_buses->slowDownLogindInhibit(2));
    auto controller = makeController();

    // Turned on and, while logind thinks it over, off again.
    controller->toggle();
    QVERIFY(controller->turningOn());
    QVERIFY(!controller->isActive());
    QTimer::singleShot(500, controller.get(), [&] {
        QVERIFY(controller->turningOn());
        controller->setActive(false);
    });
    const qint64 gap = longestGapWhile(
        [&] { return controller->pending() != KeepAwakeController::Pending::none; });
    QCOMPARE_LT(gap, 500);

    QVERIFY(!controller->isActive());
    QCOMPARE(controller->errorMessage(), QString());
    QCOMPARE(m_buses->logindInhibitCalls(), 1);
    QTRY_COMPARE(m_buses->inhibitors(), QStringList());
    QTRY_COMPARE(m_buses->screenSaverInhibits(), QStringList());
}

void TestLinuxWakeLock::logindThatNeverAnswersIsRefusedInTime() {
    // From here on logind takes the request and then stops answering anyone.
    QVERIFY(m_buses->replaceLogindInhibit(QStringLiteral("time.sleep(60)")));
    auto controller = makeController();

    QElapsedTimer timer;
    timer.start();
    controller->toggle();
    const qint64 gap = longestGapWhile([&] { return controller->turningOn(); });
    // The window's thread went on turning all along.
    QCOMPARE_LT(gap, 500);
    QVERIFY(!controller->isActive());
    QCOMPARE(controller->errorMessage(), refusedMessage);
    // It did wait for logind (an error answered at once takes milliseconds), and no longer than
    // the call's time limit allows. Qt runs the bus's time limit on a coarse timer, which may
    // fire up to 5 % early, so only half the limit is a safe floor; a busy machine only adds.
    QCOMPARE_GE(timer.elapsed(), BusService::callTimeoutMs / 2);
    QCOMPARE_LT(timer.elapsed(), BusService::callTimeoutMs + 5000);
}

void TestLinuxWakeLock::windowHoldsTheDisplayWhereNothingElseCan() {
    QVERIFY(m_buses->screenSaver().stop());
    auto lock = makeLock();
    auto owned = std::make_unique<ShownWindow>();
    ShownWindow *const window = owned.get();
    lock->setWindowDisplayHold(std::move(owned));
    KeepAwakeController controller(std::move(lock));

    controller.toggle();
    settle(controller);
    QVERIFY(controller.isActive());
    QVERIFY(controller.displayHeld());
    QVERIFY(window->wanted);

    // Hidden, the window holds nothing, which is said; shown again, it holds once more.
    window->show(false);
    QVERIFY(!controller.displayHeld());
    window->show(true);
    QVERIFY(controller.displayHeld());

    // A screen saver that starts holds the display itself, and the window is let go; one that
    // leaves hands the display back to the window.
    QVERIFY(m_buses->screenSaver().start());
    QTRY_COMPARE(m_buses->screenSaverInhibits(), lumoraInhibit);
    QTRY_VERIFY(!window->wanted);
    window->show(false);
    QVERIFY(controller.displayHeld());
    QVERIFY(m_buses->screenSaver().stop());
    QTRY_VERIFY(window->wanted);
    QTRY_VERIFY(!controller.displayHeld());

    controller.toggle();
    settle(controller);
    QVERIFY(!window->wanted);
    QCOMPARE(m_buses->inhibitors(), QStringList());
}

void TestLinuxWakeLock::slowPortalLeavesNoInhibitBehind_data() {
    QTest::addColumn<int>("delaySeconds");
    QTest::addColumn<bool>("lockGone");

    // The call gives up after BusService::callTimeoutMs; the portal makes the request later.
    QTest::newRow("answered after the call gave up") << 6 << false;
    QTest::newRow("lock gone before the answer") << 2 << true;
}

void TestLinuxWakeLock::slowPortalLeavesNoInhibitBehind() {
    QFETCH(int, delaySeconds);
    QFETCH(bool, lockGone);

    // No screen saver: the portal is the one way to keep the display on.
    QVERIFY(m_buses->screenSaver().stop());
    BusMock portal(m_buses->sessionDaemon(), BusMock::session,
                   QStringLiteral(PORTAL_INHIBIT_TEMPLATE),
                   QStringLiteral("org.freedesktop.portal.Desktop"),
                   QStringLiteral(R"({"delay": %1})").arg(delaySeconds));
    QVERIFY(portal.start());
    // The portal's Inhibit calls, the requests it made and those still live.
    const auto state = [&portal] {
        const QDBusMessage reply = portal.probe().call(
            QDBusMessage::createMethodCall(
                portal.name(), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("State")),
            QDBus::Block, 5000);
        QList<uint> counts;
        for (const QVariant &count : reply.arguments())
            counts.append(count.toUInt());
        return counts;
    };

    auto lock = makeLock();
    auto request = lock->acquire(Scope::systemAndDisplay);
    if (lockGone) {
        // Lumora quits while the portal thinks it over.
        QTRY_COMPARE_WITH_TIMEOUT(state().value(0), 1u, 20000);
        lock.reset();
    } else {
        // The system is kept awake without the display, which is said.
        QCOMPARE(QCoro::waitFor(request), Answer::heldWithoutDisplay);
        QCOMPARE(state(), (QList<uint>{1, 0, 0}));
    }
    // The portal makes the request after all, and it is closed at once.
    QTRY_COMPARE_WITH_TIMEOUT(state(), (QList<uint>{1, 1, 0}), 20000);
}

QTEST_GUILESS_MAIN(TestLinuxWakeLock)
#include "tst_linux_wake_lock.moc"
