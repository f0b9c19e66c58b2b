#include "keep_awake_rules.h"
#include "settings_sandbox.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// What a watch can see on this desktop, set by the test.
class SeeingWatch : public AwakeWatch {
public:
    [[nodiscard]] Kind kind() const override { return Kind::keeps; }
    [[nodiscard]] Reading reading() const override { return m_reading; }
    void setApplies(bool applies) {
        m_reading.applies = applies;
        emit readingChanged();
    }

private:
    Reading m_reading;
};

std::optional<QString> wait(QCoro::Task<std::optional<QString>> task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace

// The rules the user sets: checked before they change, stored, and read back by the next start.
class TestKeepAwakeRules : public QObject {
    Q_OBJECT

private slots:
    void init() { m_settings = std::make_unique<SettingsSandbox>(); }
    void cleanup() { m_settings.reset(); }

    void changesAreStoredForTheNextStart();
    void badChangesAreRefusedAndChangeNothing_data();
    void badChangesAreRefusedAndChangeNothing();
    void aHandEditedFileReadsAsItsValidEntries();
    void appliesFollowsTheWatches();

private:
    std::unique_ptr<KeepAwakeRules> started() {
        auto rules = std::make_unique<KeepAwakeRules>();
        QCoro::waitFor(rules->init());
        rules->followApplies(&m_fullScreen, &m_battery);
        return rules;
    }

    std::unique_ptr<SettingsSandbox> m_settings;
    SeeingWatch m_fullScreen;
    SeeingWatch m_battery;
};

void TestKeepAwakeRules::changesAreStoredForTheNextStart() {
    m_fullScreen.setApplies(true);
    {
        auto rules = started();
        QSignalSpy changed(rules.get(), &KeepAwakeRules::changed);
        QCOMPARE(wait(rules->addProgram(QStringLiteral("render-job"), true)), std::nullopt);
        QCOMPARE(wait(rules->addProgram(QStringLiteral("Ünïcode game"), false)), std::nullopt);
        QCOMPARE(wait(rules->addProgram(QStringLiteral("obs"), false)), std::nullopt);
        QCOMPARE(wait(rules->removeProgram(QStringLiteral("obs"))), std::nullopt);
        QCOMPARE(wait(rules->setProgramKeepsDisplayOn(QStringLiteral("render-job"), false)),
                 std::nullopt);
        QCOMPARE(wait(rules->setFullScreen(true)), std::nullopt);
        QCOMPARE(wait(rules->setBatteryFloor(30)), std::nullopt);
        QCOMPARE(wait(rules->setOnlyPluggedIn(true)), std::nullopt);
        QCOMPARE(changed.count(), 8);
    }
    auto again = started();
    const QList<ProgramRule> expected{{QStringLiteral("render-job"), false},
                                      {QStringLiteral("Ünïcode game"), false}};
    QCOMPARE(again->programs(), expected);
    QVERIFY(again->fullScreen());
    QCOMPARE(again->batteryFloor(), 30);
    QVERIFY(again->onlyPluggedIn());
}

void TestKeepAwakeRules::badChangesAreRefusedAndChangeNothing_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a second copy") << 0 << "render-job is on the list already";
    QTest::newRow("a path") << 1 << "a program name has no path separator";
    QTest::newRow("not on the list") << 2 << "obs is not on the list";
    QTest::newRow("a level not offered")
        << 3 << "the battery limit is one of never, 10, 20, 30 or 50 %";
    QTest::newRow("full screen it cannot see")
        << 4 << "this desktop does not let Lumora see full-screen windows";
    QTest::newRow("a 65th program") << 5 << "the list holds at most 64 programs";
}

void TestKeepAwakeRules::badChangesAreRefusedAndChangeNothing() {
    QFETCH(int, change);
    QFETCH(QString, reason);

    m_fullScreen.setApplies(false);
    auto rules = started();
    QCOMPARE(wait(rules->addProgram(QStringLiteral("render-job"), false)), std::nullopt);
    if (change == 5) {
        for (int i = 1; i < ProgramRule::maxRules; ++i)
            QCOMPARE(wait(rules->addProgram(QStringLiteral("job-%1").arg(i), false)), std::nullopt);
    }
    const QByteArray stored = m_settings->readFile();
    const auto before = rules->programs();
    QSignalSpy changed(rules.get(), &KeepAwakeRules::changed);

    std::optional<QString> refused;
    switch (change) {
    case 0:
        refused = wait(rules->addProgram(QStringLiteral("render-job"), true));
        break;
    case 1:
        refused = wait(rules->addProgram(QStringLiteral("bin/render-job"), true));
        break;
    case 2:
        refused = wait(rules->removeProgram(QStringLiteral("obs")));
        break;
    case 3:
        refused = wait(rules->setBatteryFloor(15));
        break;
    case 4:
        refused = wait(rules->setFullScreen(true));
        break;
    case 5:
        refused = wait(rules->addProgram(QStringLiteral("one-too-many"), false));
        break;
    }
    QCOMPARE(refused, std::optional(reason));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(rules->programs(), before);
    QCOMPARE(m_settings->readFile(), stored);
    // The window's entry point answers the same, at once.
    if (change == 0)
        QCOMPARE(rules->chooseAddProgram(QStringLiteral(" render-job "), false), reason);
}

void TestKeepAwakeRules::aHandEditedFileReadsAsItsValidEntries() {
    m_settings->writeFile(
        R"([General]
programRules="[{\"name\":\"render-job\"},{\"name\":\"a/b\"},{\"name\":7},{\"name\":\"render-job\"}]"
batteryFloor=15
fullScreenRule=true
)");
    auto rules = started();
    const QList<ProgramRule> expected{{QStringLiteral("render-job"), false}};
    QCOMPARE(rules->programs(), expected);
    QCOMPARE(rules->batteryFloor(), 0);
    QVERIFY(rules->fullScreen());
    // The next change writes only what is valid.
    QCOMPARE(wait(rules->addProgram(QStringLiteral("obs"), false)), std::nullopt);
    auto again = started();
    QCOMPARE(again->programs().size(), 2);
}

void TestKeepAwakeRules::appliesFollowsTheWatches() {
    m_battery.setApplies(true);
    auto rules = started();
    QVERIFY(rules->batteryApplies());
    QSignalSpy changed(rules.get(), &KeepAwakeRules::changed);
    m_battery.setApplies(false);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!rules->batteryApplies());
}

QTEST_GUILESS_MAIN(TestKeepAwakeRules)
#include "tst_keep_awake_rules.moc"
