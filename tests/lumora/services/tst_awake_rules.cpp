#include "fake_execution_state.h"
#include "keep_awake_controller.h"
#include "settings_sandbox.h"

#include <QSignalSpy>
#include <QTest>

#include <cstdint>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t displayOn = 0x80000003;
constexpr std::uint32_t systemOnly = 0x80000001;

// A watch the test sets by hand.
class FakeWatch : public AwakeWatch {
public:
    explicit FakeWatch(Kind kind) : m_kind(kind) {}

    [[nodiscard]] Kind kind() const override { return m_kind; }
    [[nodiscard]] Reading reading() const override { return m_reading; }

    void matchProgram(const QString &name, bool keepDisplayOn = false) {
        set({true, name, keepDisplayOn, {}, true});
    }
    void forbid(const QString &why) { set({true, {}, false, why, true}); }
    void clear() { set({}); }
    void set(const Reading &reading) {
        m_reading = reading;
        emit readingChanged();
    }

private:
    Kind m_kind;
    Reading m_reading;
};

} // namespace

// How the controller combines the rules' watches with the user's own choices.
class TestAwakeRules : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aMatchHoldsTheLockForItsRule_data();
    void aMatchHoldsTheLockForItsRule();
    void turnOffPausesTheRulesUntilTheMatchEnds();
    void theUsersHoldEndsWithoutEndingTheRules();
    void aLimitReleasesEveryHoldButOnlyRulesComeBack();
    void aLimitRefusesTheUsersOwnHold();
    void aRefusedRuleWaitsForTheNextMatch();

private:
    std::unique_ptr<KeepAwakeController> makeController() {
        auto controller = std::make_unique<KeepAwakeController>(m_fake.service(), 0ms);
        QCoro::waitFor(controller->init());
        controller->addWatch(&m_programs);
        controller->addWatch(&m_fullScreen);
        controller->addWatch(&m_battery);
        return controller;
    }

    std::unique_ptr<SettingsSandbox> m_settings;
    FakeExecutionState m_fake;
    FakeWatch m_programs{AwakeWatch::Kind::keeps};
    FakeWatch m_fullScreen{AwakeWatch::Kind::keeps};
    FakeWatch m_battery{AwakeWatch::Kind::forbids};
};

void TestAwakeRules::init() {
    m_settings = std::make_unique<SettingsSandbox>();
    m_fake = {};
    m_programs.clear();
    m_fullScreen.clear();
    m_battery.clear();
}

void TestAwakeRules::cleanup() {
    m_settings.reset();
}

void TestAwakeRules::aMatchHoldsTheLockForItsRule_data() {
    QTest::addColumn<bool>("program");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("programKeepsDisplayOn");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<std::uint32_t>("word");

    QTest::newRow("program") << true << false << false << "rule"
                             << "render-job" << systemOnly;
    QTest::newRow("program with the screen") << true << false << true << "rule"
                                             << "render-job" << displayOn;
    QTest::newRow("full screen") << false << true << false << "fullScreen"
                                 << "" << displayOn;
    // The first watch added names the reason; the screen is kept on if either asks.
    QTest::newRow("both") << true << true << false << "rule"
                          << "render-job" << systemOnly;
}

void TestAwakeRules::aMatchHoldsTheLockForItsRule() {
    QFETCH(bool, program);
    QFETCH(bool, fullScreen);
    QFETCH(bool, programKeepsDisplayOn);
    QFETCH(QString, reason);
    QFETCH(QString, rule);
    QFETCH(std::uint32_t, word);

    auto controller = makeController();
    QSignalSpy released(controller.get(), &KeepAwakeController::releasedByItself);
    if (program)
        m_programs.matchProgram(QStringLiteral("render-job"), programKeepsDisplayOn);
    if (fullScreen)
        m_fullScreen.set({true, {}, true, {}, true});
    QTRY_VERIFY(controller->isActive());
    QCOMPARE(controller->reasonName(), reason);
    QCOMPARE(controller->rule(), rule);
    QCOMPARE(m_fake.words.back(), word);
    // A rule's hold has no countdown, whatever the stored auto-release choice.
    QVERIFY(!controller->remaining());

    m_programs.clear();
    m_fullScreen.clear();
    QTRY_VERIFY(!controller->isActive());
    QCOMPARE(controller->reasonName(), QString());
    QCOMPARE(released.count(), 0);
}

void TestAwakeRules::turnOffPausesTheRulesUntilTheMatchEnds() {
    auto controller = makeController();
    m_programs.matchProgram(QStringLiteral("render-job"));
    QTRY_VERIFY(controller->isActive());

    controller->toggle();
    QTRY_VERIFY(!controller->isActive());
    QVERIFY(controller->rulesPaused());
    QCOMPARE(controller->rule(), QStringLiteral("render-job"));
    // Another change of the same match does not end the pause.
    m_programs.matchProgram(QStringLiteral("render-job"), true);
    QTest::qWait(0);
    QVERIFY(!controller->isActive());

    // "Turn on" while paused is the user's own hold; turning it off pauses again.
    controller->toggle();
    QTRY_VERIFY(controller->isActive());
    QCOMPARE(controller->reasonName(), QStringLiteral("manual"));
    controller->toggle();
    QTRY_VERIFY(!controller->isActive());
    QVERIFY(controller->rulesPaused());

    m_programs.clear();
    QVERIFY(!controller->rulesPaused());
    m_programs.matchProgram(QStringLiteral("render-job"));
    QTRY_VERIFY(controller->isActive());
    QCOMPARE(controller->reasonName(), QStringLiteral("rule"));

    // The menu's "Pause rules" pauses and lets them watch again without waiting for the end.
    controller->pauseRules(true);
    QTRY_VERIFY(!controller->isActive());
    controller->pauseRules(false);
    QTRY_VERIFY(controller->isActive());
}

void TestAwakeRules::theUsersHoldEndsWithoutEndingTheRules() {
    auto controller = makeController();
    QSignalSpy released(controller.get(), &KeepAwakeController::releasedByItself);
    QVERIFY(QCoro::waitFor(controller->holdOnce({2s, std::nullopt, std::nullopt})));
    m_programs.matchProgram(QStringLiteral("render-job"));
    QCOMPARE(controller->reasonName(), QStringLiteral("manual"));

    // The countdown ends the user's hold; the rule holds on, and nothing says it was released.
    QTRY_COMPARE(controller->reasonName(), QStringLiteral("rule"));
    QVERIFY(controller->isActive());
    QVERIFY(!controller->remaining());
    QCOMPARE(released.count(), 0);

    // Held by a rule, "Turn on" starts the user's own countdown, and the switch's screen.
    QCoro::waitFor(controller->setDuration(KeepAwakeDuration::minutes30));
    QCOMPARE(m_fake.words.back(), systemOnly);
    controller->setActive(true);
    QTRY_VERIFY(controller->remaining().has_value());
    QCOMPARE(controller->reasonName(), QStringLiteral("manual"));
    QTRY_COMPARE(m_fake.words.back(), displayOn);
}

void TestAwakeRules::aLimitReleasesEveryHoldButOnlyRulesComeBack() {
    auto controller = makeController();
    QSignalSpy notices(controller.get(), &KeepAwakeController::releasedFor);
    controller->toggle();
    QTRY_VERIFY(controller->isActive());

    m_battery.forbid(QStringLiteral("the battery is at 19 %"));
    QTRY_VERIFY(!controller->isActive());
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("the battery is at 19 %"));
    // Another reading below the limit is no new notice; nothing held, nothing to release.
    m_battery.forbid(QStringLiteral("the battery is at 18 %"));
    QCOMPARE(controller->heldBack(), QString());
    m_programs.matchProgram(QStringLiteral("render-job"));
    QTest::qWait(0);
    QVERIFY(!controller->isActive());
    QCOMPARE(notices.count(), 1);
    // The rule that the limit holds back is said, with the limit's reason.
    QCOMPARE(controller->rule(), QStringLiteral("render-job"));
    QCOMPARE(controller->heldBack(), QStringLiteral("the battery is at 18 %"));

    // Allowed again: the rule takes the lock; the user's own hold stayed released.
    m_battery.clear();
    QTRY_VERIFY(controller->isActive());
    QCOMPARE(controller->reasonName(), QStringLiteral("rule"));
    QCOMPARE(controller->heldBack(), QString());
    QVERIFY(!controller->ruleEnded());
    // The program ended moments ago: still held, and said so.
    m_programs.set({true, QStringLiteral("render-job"), false, {}, true, true});
    QTRY_VERIFY(controller->ruleEnded());
    QVERIFY(controller->isActive());
    m_programs.clear();
    QTRY_VERIFY(!controller->isActive());
    QVERIFY(!controller->ruleEnded());
}

void TestAwakeRules::aLimitRefusesTheUsersOwnHold() {
    auto controller = makeController();
    m_battery.forbid(QStringLiteral("the computer runs on battery"));
    const auto requests = m_fake.words.size();
    QVERIFY(!QCoro::waitFor(controller->holdOnce({})));
    QCOMPARE(controller->errorMessage(),
             QStringLiteral("Lumora cannot keep awake now: the computer runs on battery."));
    QCOMPARE(m_fake.words.size(), requests);

    m_battery.clear();
    QVERIFY(QCoro::waitFor(controller->holdOnce({})));
    QVERIFY(controller->errorMessage().isEmpty());
}

void TestAwakeRules::aRefusedRuleWaitsForTheNextMatch() {
    auto controller = makeController();
    m_fake.accept = false;
    m_programs.matchProgram(QStringLiteral("render-job"));
    QTRY_VERIFY(!controller->errorMessage().isEmpty());
    QTest::qWait(0);
    // One request, not one per turn of the event loop.
    QCOMPARE(m_fake.words.size(), 1u);
    // Refused is not paused: nobody chose it.
    QVERIFY(!controller->rulesPaused());

    m_fake.accept = true;
    m_programs.clear();
    m_programs.matchProgram(QStringLiteral("render-job"));
    QTRY_VERIFY(controller->isActive());
}

QTEST_GUILESS_MAIN(TestAwakeRules)
#include "tst_awake_rules.moc"
