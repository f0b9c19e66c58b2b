#include "keep_awake_controller.h"
#include "keep_awake_rules.h"
#include "settings_sandbox.h"
#include "tray_icon.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// A wake lock that takes whatever it is asked for, or nothing at all.
KeepAwakeService grantingService() {
    return KeepAwakeService([](std::uint32_t) { return 0x80000000u; });
}

QStringList labels(const QMenu *menu) {
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

QAction *actionNamed(const QMenu *menu, const QString &text) {
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QStringList enabledOnes(const QMenu *menu) {
    QStringList on;
    for (const QAction *action : menu->actions()) {
        if (action->isEnabled() && !action->isSeparator())
            on.append(action->text());
    }
    return on;
}

// A watch the test sets by hand.
class FakeWatch : public AwakeWatch {
public:
    explicit FakeWatch(Kind kind) : m_kind(kind) {}

    [[nodiscard]] Kind kind() const override { return m_kind; }
    [[nodiscard]] Reading reading() const override { return m_reading; }
    void set(const Reading &reading) {
        m_reading = reading;
        emit readingChanged();
    }

private:
    Kind m_kind;
    Reading m_reading;
};

} // namespace

// The notification-area icon: its texts and pictures, and its menu in step with the controller.
class TestTrayIcon : public QObject {
    Q_OBJECT

private slots:
    // Every test starts from the first start's choices.
    void init() { m_settings = std::make_unique<SettingsSandbox>(); }

    void toolTip_data();
    void toolTip();
    void eachStateHasAPictureOfItsOwn();
    void theMenuFollowsTheController();
    void theMenuDrivesTheController();
    void turningOnIsDisabledWithoutAWakeLock();
    void theRulesMenuListsTheRules();
    void aRuleHoldShowsAndPauses();

private:
    std::unique_ptr<SettingsSandbox> m_settings;
};

void TestTrayIcon::toolTip_data() {
    QTest::addColumn<bool>("active");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<QString>("expected");

    constexpr qint64 none = -1;
    QTest::newRow("released") << false << none << "Lumora — Normal power policy";
    QTest::newRow("held, no countdown") << true << none << "Lumora — Keeping awake";
    QTest::newRow("8 h") << true << qint64(microseconds(8h).count())
                         << "Lumora — Keeping awake · releases in 8h 0m";
    QTest::newRow("1 h 59 min 30 s, counted up")
        << true << qint64(microseconds(1h + 59min + 30s).count())
        << "Lumora — Keeping awake · releases in 2h 0m";
    QTest::newRow("30 min") << true << qint64(microseconds(30min).count())
                            << "Lumora — Keeping awake · releases in 30m";
    QTest::newRow("29 min 59 s") << true << qint64(microseconds(29min + 59s).count())
                                 << "Lumora — Keeping awake · releases in 30m";
    QTest::newRow("29 min") << true << qint64(microseconds(29min).count())
                            << "Lumora — Keeping awake · releases in 29m";
    QTest::newRow("the last second")
        << true << qint64(microseconds(1s).count()) << "Lumora — Keeping awake · releases in 1m";
}

void TestTrayIcon::toolTip() {
    QFETCH(bool, active);
    QFETCH(qint64, remaining);
    QFETCH(QString, expected);

    const auto left = remaining < 0 ? std::nullopt : std::optional(microseconds(remaining));
    QCOMPARE(TrayIcon::toolTip(active, left), expected);
}

void TestTrayIcon::eachStateHasAPictureOfItsOwn() {
    QCOMPARE(TrayIcon::pictureFor(false, true), TrayIcon::Picture::normal);
    QCOMPARE(TrayIcon::pictureFor(false, false), TrayIcon::Picture::normal);
    QCOMPARE(TrayIcon::pictureFor(true, false), TrayIcon::Picture::awake);
    QCOMPARE(TrayIcon::pictureFor(true, true), TrayIcon::Picture::awakeWithDisplay);

    // Drawn at the panels' sizes; a missing SVG engine or file leaves them empty.
    for (const int size : {16, 22}) {
        QList<QImage> drawn;
        for (const auto picture : {TrayIcon::Picture::normal, TrayIcon::Picture::awake,
                                   TrayIcon::Picture::awakeWithDisplay}) {
            const QImage image = TrayIcon::icon(picture).pixmap(size, size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            int opaque = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128;
            }
            QVERIFY2(opaque > size * size / 8, "the picture is nearly empty");
            QVERIFY(!drawn.contains(image));
            drawn.append(image);
        }
    }
}

void TestTrayIcon::theMenuFollowsTheController() {
    KeepAwakeController controller(grantingService(), 0ms);
    QCoro::waitFor(controller.init());
    TrayIcon tray(&controller);
    QMenu *menu = tray.menu();

    QCOMPARE(labels(menu),
             (QStringList{"Turn on", "Keep the screen on too", "Auto-release after", "--",
                          "Start Lumora when I sign in", "--", "Show Lumora", "Quit Lumora"}));
    QMenu *durations = menu->actions().at(2)->menu();
    QVERIFY(durations);
    QCOMPARE(labels(durations).size(), 6);
    for (const QAction *action : durations->actions())
        QVERIFY2(action->isCheckable(), qPrintable(action->text()));
    const auto checked = [durations] {
        QStringList on;
        for (const QAction *action : durations->actions()) {
            if (action->isChecked())
                on.append(action->text());
        }
        return on;
    };
    QCOMPARE(checked(), QStringList{KeepAwakeDuration(KeepAwakeDuration::indefinite).label()});
    QVERIFY(actionNamed(menu, "Keep the screen on too")->isChecked());
    QCOMPARE(tray.picture(), TrayIcon::Picture::normal);
    QCOMPARE(tray.toolTip(), QStringLiteral("Lumora — Normal power policy"));

    // Changes made elsewhere, as the window makes them.
    QCoro::waitFor(controller.setDuration(KeepAwakeDuration::hours2));
    controller.toggle();
    QCOMPARE(labels(menu).first(), QStringLiteral("Turn off"));
    QCOMPARE(checked(), QStringList{KeepAwakeDuration(KeepAwakeDuration::hours2).label()});
    QCOMPARE(tray.picture(), TrayIcon::Picture::awakeWithDisplay);
    QCOMPARE(tray.toolTip(), QStringLiteral("Lumora — Keeping awake · releases in 2h 0m"));

    QCoro::waitFor(controller.setKeepDisplayOn(false));
    QVERIFY(!actionNamed(menu, "Keep the screen on too")->isChecked());
    QCOMPARE(tray.picture(), TrayIcon::Picture::awake);

    controller.toggle();
    QCOMPARE(labels(menu).first(), QStringLiteral("Turn on"));
    QCOMPARE(tray.picture(), TrayIcon::Picture::normal);
    QCOMPARE(tray.toolTip(), QStringLiteral("Lumora — Normal power policy"));
}

void TestTrayIcon::theMenuDrivesTheController() {
    // A countdown that ticks a second every millisecond.
    KeepAwakeController controller(grantingService(), 1ms);
    QCoro::waitFor(controller.init());
    TrayIcon tray(&controller);
    QMenu *menu = tray.menu();
    QMenu *durations = menu->actions().at(2)->menu();

    durations->actions().at(1)->trigger();
    QTRY_COMPARE(controller.duration(), KeepAwakeDuration::minutes30);
    actionNamed(menu, "Keep the screen on too")->trigger();
    QTRY_COMPARE(controller.keepDisplayOn(), false);
    menu->actions().first()->trigger();
    QVERIFY(controller.isActive());
    QCOMPARE(tray.toolTip(), QStringLiteral("Lumora — Keeping awake · releases in 30m"));
    // The tooltip moves a minute at a time while the countdown runs.
    QTRY_COMPARE(tray.toolTip(), QStringLiteral("Lumora — Keeping awake · releases in 29m"));
    QVERIFY(controller.remaining() <= 29min && controller.remaining() > 28min);
    menu->actions().first()->trigger();
    QVERIFY(!controller.isActive());

    QSignalSpy shown(&tray, &TrayIcon::showRequested);
    QSignalSpy quit(&tray, &TrayIcon::quitRequested);
    actionNamed(menu, "Show Lumora")->trigger();
    actionNamed(menu, "Quit Lumora")->trigger();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(quit.count(), 1);
}

void TestTrayIcon::turningOnIsDisabledWithoutAWakeLock() {
    KeepAwakeController controller{KeepAwakeService(), 0ms};
    QCoro::waitFor(controller.init());
    TrayIcon tray(&controller);
    QCOMPARE(tray.menu()->actions().first()->text(), QStringLiteral("Turn on"));
    QVERIFY(!tray.menu()->actions().first()->isEnabled());
    QVERIFY(tray.menu()->actions().at(1)->isEnabled());
}

void TestTrayIcon::theRulesMenuListsTheRules() {
    KeepAwakeController controller(grantingService(), 0ms);
    QCoro::waitFor(controller.init());
    KeepAwakeRules rules;
    FakeWatch fullScreen(AwakeWatch::Kind::keeps);
    FakeWatch battery(AwakeWatch::Kind::forbids);
    rules.followApplies(&fullScreen, &battery);
    QCoro::waitFor(rules.init());
    TrayIcon tray(&controller, nullptr, &rules);
    QMenu *menu = tray.menu();

    QCOMPARE(labels(menu),
             (QStringList{"Turn on", "Keep the screen on too", "Auto-release after", "Rules", "--",
                          "Start Lumora when I sign in", "--", "Show Lumora", "Quit Lumora"}));
    QMenu *rulesMenu = actionNamed(menu, "Rules")->menu();
    QVERIFY(rulesMenu);
    QCOMPARE(labels(rulesMenu), (QStringList{"Pause rules", "--", "No rules"}));
    QVERIFY(actionNamed(rulesMenu, "Pause rules")->isCheckable());
    // Nothing matches: there is nothing to pause, and the list is only shown.
    QCOMPARE(enabledOnes(rulesMenu), QStringList());

    // Changes made in the window.
    QVERIFY(!QCoro::waitFor(rules.addProgram(QStringLiteral("blender"), true)));
    QVERIFY(!QCoro::waitFor(rules.addProgram(QStringLiteral("obs"), false)));
    QVERIFY(!QCoro::waitFor(rules.setFullScreen(true)));
    QCOMPARE(labels(rulesMenu), (QStringList{"Pause rules", "--", "blender (screen on too)", "obs",
                                             "While a window is full screen"}));
    QCOMPARE(enabledOnes(rulesMenu), QStringList());

    QVERIFY(!QCoro::waitFor(rules.removeProgram(QStringLiteral("blender"))));
    QVERIFY(!QCoro::waitFor(rules.setFullScreen(false)));
    QCOMPARE(labels(rulesMenu), (QStringList{"Pause rules", "--", "obs"}));

    // Without rules there is no such menu (see theMenuFollowsTheController).
}

void TestTrayIcon::aRuleHoldShowsAndPauses() {
    KeepAwakeController controller(grantingService(), 0ms);
    QCoro::waitFor(controller.init());
    FakeWatch programs(AwakeWatch::Kind::keeps);
    FakeWatch fullScreen(AwakeWatch::Kind::keeps);
    controller.addWatch(&programs);
    controller.addWatch(&fullScreen);
    KeepAwakeRules rules;
    TrayIcon tray(&controller, nullptr, &rules);
    QMenu *rulesMenu = actionNamed(tray.menu(), "Rules")->menu();
    QAction *pause = actionNamed(rulesMenu, "Pause rules");
    QVERIFY(pause);

    programs.set({true, QStringLiteral("render job"), false, {}, true});
    QTRY_VERIFY(controller.isActive());
    QCOMPARE(tray.toolTip(), QStringLiteral("Lumora — Keeping awake while render job runs"));
    QCOMPARE(tray.picture(), TrayIcon::Picture::awake);
    QVERIFY(pause->isEnabled());
    QVERIFY(!pause->isChecked());

    pause->trigger();
    QTRY_VERIFY(!controller.isActive());
    QVERIFY(controller.rulesPaused());
    QVERIFY(pause->isChecked());
    QVERIFY(pause->isEnabled());
    // The tooltip says why nothing holds it while the program still runs.
    QCOMPARE(tray.toolTip(),
             QStringLiteral("Lumora — Normal power policy, rules paused until render job ends"));

    pause->trigger();
    QTRY_VERIFY(controller.isActive());
    QVERIFY(!controller.rulesPaused());
    QVERIFY(!pause->isChecked());

    // A full-screen window, once the program is gone.
    programs.set({});
    fullScreen.set({true, {}, true, {}, true});
    QTRY_COMPARE(tray.toolTip(),
                 QStringLiteral("Lumora — Keeping awake while a window is full screen"));
    QCOMPARE(tray.picture(), TrayIcon::Picture::awakeWithDisplay);

    // Once nothing matches there is nothing to pause, and a paused mark would be a lie.
    fullScreen.set({});
    QTRY_VERIFY(!controller.isActive());
    QVERIFY(!pause->isEnabled());
    pause->trigger();
    QVERIFY(!controller.rulesPaused());
    QVERIFY(!pause->isChecked());
}

QTEST_MAIN(TestTrayIcon)

#include "tst_tray_icon.moc"
