// Lumora as a resident of the notification area, seen from outside: the real program on a
// virtual X display, with a desktop's buses of the test's own. A StatusNotifierWatcher stands
// in for the panel; the test reads and clicks the icon and its menu through the bus, as a
// panel does, and closes the window as a window manager does.
#include "desktop_session.h"
#include "resident_pages.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>
#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace {

constexpr auto stillAwakeNotice =
    "Lumora is still keeping this computer awake. Find it in the notification area.";
constexpr auto releasedNotice =
    "Lumora released the wake lock. This computer follows its usual power policy again.";

// The KiB of clean pages of files (its program and libraries, mapped from a file: an inode
// other than 0) that the process alone maps: what it can hand back to the system. Pages other
// programs map too (a desktop full of Qt programs) are not its own and count nowhere here.
qint64 ownCleanFileKib(qint64 pid) {
    return smapsKib(QString::number(pid), {"Private_Clean:"}, [](const QByteArray &heading) {
        return heading.simplified().split(' ').value(4) != "0";
    });
}

bool endsWithin(QProcess *process, int milliseconds) {
    return process->state() == QProcess::NotRunning || process->waitForFinished(milliseconds);
}

} // namespace

class TestLumoraResident : public QObject {
    Q_OBJECT

private slots:
    void theIconAndItsMenuDriveLumora();
    void closingWhileHeldKeepsLumoraInTheNotificationArea();
    void closingWithoutTheLockQuits_data();
    void closingWithoutTheLockQuits();
    void aSecondStartShowsTheFirst();
    void aReleaseWhileHiddenIsAnnounced();
    void startsWithoutNetworkCode();
    void theWindowIsMatchedToItsMenuEntry();
    void drawsWithoutTheGraphicsDriverUnlessAsked_data();
    void drawsWithoutTheGraphicsDriverUnlessAsked();
    void startAtSignInIsReadFromItsEntry();
};

void TestLumoraResident::theIconAndItsMenuDriveLumora() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);

    QCOMPARE(desktop.toolTip(), QStringLiteral("Lumora — Normal power policy"));
    QCOMPARE(desktop.itemProperty(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    const QByteArray normalIcon = desktop.iconPixels();
    QVERIFY(!normalIcon.isEmpty());
    QList<MenuEntry> menu = desktop.menu();
    QCOMPARE(labels(menu), (QStringList{"Turn on", "Keep the screen on too", "Auto-release after",
                                        "Rules", "--", "Start Lumora when I sign in", "Appearance",
                                        "--", "Show Lumora", "Quit Lumora"}));
    QVERIFY(menu[0].enabled);
    QCOMPARE(menu[1].toggleType, QStringLiteral("checkmark"));
    QCOMPARE(menu[1].toggleState, 1);
    QCOMPARE(labels(menu[2].children), (QStringList{"Until I turn it off", "30 minutes", "1 hour",
                                                    "2 hours", "4 hours", "8 hours"}));
    for (const MenuEntry &choice : menu[2].children) {
        QCOMPARE(choice.toggleType, QStringLiteral("radio"));
        QCOMPARE(choice.toggleState, choice.label == QStringLiteral("Until I turn it off") ? 1 : 0);
    }
    // The first start's theme is dark; the desktop's own can be followed instead.
    QCOMPARE(labels(menu[3].children), (QStringList{"Pause rules", "--", "No rules"}));
    QCOMPARE(labels(menu[6].children),
             (QStringList{"Follow the system", "Light", "Dark", "Classic", "High contrast"}));
    for (const MenuEntry &choice : menu[6].children)
        QCOMPARE(choice.toggleState, choice.label == QStringLiteral("Dark") ? 1 : 0);
    QVERIFY(desktop.click(QStringLiteral("Follow the system")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.menu().value(6).children.value(0).toggleState, 1, 20000);
    QCOMPARE(desktop.menu().value(6).children.value(2).toggleState, 0);

    QVERIFY(desktop.click(QStringLiteral("30 minutes")));
    QVERIFY(desktop.click(QStringLiteral("Turn on")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(),
                              QStringList{QStringLiteral("sleep:idle Lumora block")}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.toolTip(),
                              QStringLiteral("Lumora — Keeping awake · releases in 30m"), 20000);
    QVERIFY(desktop.iconPixels() != normalIcon);
    menu = desktop.menu();
    QCOMPARE(menu[0].label, QStringLiteral("Turn off"));
    QCOMPARE(menu[2].children[1].toggleState, 1);

    // The screen choice: the icon without the display is a third picture.
    const QByteArray displayIcon = desktop.iconPixels();
    QVERIFY(desktop.click(QStringLiteral("Keep the screen on too")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.menu().value(1).toggleState, 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.iconPixels() != displayIcon, 20000);
    QVERIFY(desktop.iconPixels() != normalIcon);

    QVERIFY(desktop.click(QStringLiteral("Quit Lumora")));
    QVERIFY(endsWithin(lumora, 30000));
    QCOMPARE(lumora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumora->exitCode(), 0);
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
}

void TestLumoraResident::closingWhileHeldKeepsLumoraInTheNotificationArea() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    QVERIFY(desktop.click(QStringLiteral("Turn on")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors().size(), 1, 20000);
    const qint64 shownFileKib = ownCleanFileKib(lumora->processId());
    QVERIFY(shownFileKib > 0);

    QVERIFY(desktop.x11().askToClose(lumora->processId()));
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.x11().isShown(lumora->processId()), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.notifications(),
                              QStringList{QString::fromUtf8(stillAwakeNotice)}, 20000);
    // Gone to the notification area, it hands back most of the code and data it drew with.
    // (A page or two read again since counts; a megabyte allows for that.)
    QTRY_VERIFY_WITH_TIMEOUT(
        ownCleanFileKib(lumora->processId()) < std::max<qint64>(shownFileKib / 2, 1024), 20000);
    QVERIFY(!lumora->waitForFinished(2000));
    QCOMPARE(desktop.buses().inhibitors().size(), 1);

    // The icon brings the window back; closing again says nothing more.
    QVERIFY(desktop.activate());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 20000);
    QVERIFY(desktop.x11().askToClose(lumora->processId()));
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.x11().isShown(lumora->processId()), 20000);
    QVERIFY(desktop.click(QStringLiteral("Show Lumora")));
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 20000);
    QCOMPARE(desktop.notifications().size(), 1);
    QCOMPARE(lumora->state(), QProcess::Running);

    // Released, the window's close ends Lumora.
    QVERIFY(desktop.click(QStringLiteral("Turn off")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 20000);
    QVERIFY(desktop.x11().askToClose(lumora->processId()));
    QVERIFY(endsWithin(lumora, 30000));
    QCOMPARE(lumora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumora->exitCode(), 0);
}

void TestLumoraResident::closingWithoutTheLockQuits_data() {
    QTest::addColumn<bool>("withNotificationArea");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("notification area") << true << QStringList();
    // Hidden where nothing could show it again, the window shows after all.
    QTest::newRow("no notification area, started hidden")
        << false << QStringList{QStringLiteral("--hidden")};
}

void TestLumoraResident::closingWithoutTheLockQuits() {
    QFETCH(bool, withNotificationArea);
    QFETCH(QStringList, arguments);

    Desktop desktop(withNotificationArea);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora(arguments);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);
    QVERIFY(desktop.x11().askToClose(lumora->processId()));
    QVERIFY(endsWithin(lumora, 30000));
    QCOMPARE(lumora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(lumora->exitCode(), 0);
    QCOMPARE(desktop.notifications(), QStringList());
}

void TestLumoraResident::aSecondStartShowsTheFirst() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *first = desktop.startLumora({QStringLiteral("--hidden")});
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    QVERIFY(!desktop.x11().isShown(first->processId()));

    // Started out of sight again, as at sign-in, it leaves the first as it is.
    QProcess *quiet = desktop.startLumora({QStringLiteral("--hidden")});
    QVERIFY(endsWithin(quiet, 30000));
    QCOMPARE(quiet->exitCode(), 0);
    QVERIFY(!desktop.x11().isShown(first->processId()));

    QProcess *second = desktop.startLumora();
    QVERIFY(endsWithin(second, 30000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(first->processId()), 20000);
    QVERIFY(!desktop.x11().windowOf(second->processId()));
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(desktop.itemService().isEmpty(), false);
}

void TestLumoraResident::aReleaseWhileHiddenIsAnnounced() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora({QStringLiteral("--hidden")});
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    // Started hidden, it hands back what starting took: of QML and Qt Quick, which it does not
    // use until the window is made, little more than their relocated data stays.
    const QString pid = QString::number(lumora->processId());
    const auto qtQuickKib = [&pid] {
        return ownKib(pid, [](const QByteArray &heading) {
            return heading.contains("/libQt6Qml.so.") || heading.contains("/libQt6Quick.so.");
        });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(qtQuickKib() < 1536,
                              qPrintable(QStringLiteral("%1 KiB").arg(qtQuickKib())), 20000);

    QCOMPARE(desktop.runCommand({"on", "--for", "2s"})->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.notifications(),
                              QStringList{QString::fromUtf8(releasedNotice)}, 20000);
    QCOMPARE(desktop.buses().inhibitors(), QStringList());
    QVERIFY(!desktop.x11().isShown(lumora->processId()));

    // With the window shown, the window says it itself. Notifications arrive in the order they
    // are sent, so the one that closing sends next shows that none came between.
    QVERIFY(desktop.activate());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 20000);
    QCOMPARE(desktop.runCommand({"on", "--for", "1s"})->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 20000);
    QCOMPARE(desktop.runCommand({"on"})->exitCode(), 0);
    QVERIFY(desktop.x11().askToClose(lumora->processId()));
    QTRY_COMPARE_WITH_TIMEOUT(
        desktop.notifications(),
        (QStringList{QString::fromUtf8(releasedNotice), QString::fromUtf8(stillAwakeNotice)}),
        20000);
}

void TestLumoraResident::drawsWithoutTheGraphicsDriverUnlessAsked_data() {
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("driverLoaded");
    QTest::newRow("default") << QString() << QString() << false;
    QTest::newRow("QT_QUICK_BACKEND=rhi") << "QT_QUICK_BACKEND"
                                          << "rhi" << true;
    QTest::newRow("QSG_RHI_BACKEND=opengl") << "QSG_RHI_BACKEND"
                                            << "opengl" << true;
    QTest::newRow("QT_QUICK_BACKEND=software") << "QT_QUICK_BACKEND"
                                               << "software" << false;
}

void TestLumoraResident::drawsWithoutTheGraphicsDriverUnlessAsked() {
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(bool, driverLoaded);
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcessEnvironment variables;
    if (!variable.isEmpty())
        variables.insert(variable, value);
    QProcess *lumora = desktop.startLumora({}, variables);
    // Drawn: the first start's dark page is on the screen, so the renderer has done its work.
    QTRY_COMPARE_WITH_TIMEOUT(desktop.x11().pixel(lumora->processId(), 2, 400),
                              std::optional<quint32>(0x121318), 60000);
    QFile maps(QStringLiteral("/proc/%1/maps").arg(lumora->processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    QVERIFY(loaded.contains("libQt6Quick"));
    QCOMPARE(loaded.contains("/dri/"), driverLoaded);
    // (The fixture ends it with SIGKILL: Mesa's driver would not pass the leak check at exit.)
}

void TestLumoraResident::startsWithoutNetworkCode() {
#if LUMORA_UPDATE_CHECKS
    QSKIP("this build checks for updates");
#else
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    // Started, shown and in the notification area: no TLS backend and no OpenSSL in the process.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(lumora->processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    QVERIFY(loaded.contains("libQt6Quick"));
    QVERIFY(!loaded.contains("/tls/"));
    QVERIFY(!loaded.contains("libssl"));
#endif
}

void TestLumoraResident::theWindowIsMatchedToItsMenuEntry() {
    QFile entry(QStringLiteral(DESKTOP_ENTRY));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QByteArray named;
    for (const QByteArray &line : entry.readAll().split('\n')) {
        if (line.startsWith("StartupWMClass="))
            named = line.mid(qstrlen("StartupWMClass="));
    }
    QVERIFY(!named.isEmpty());

    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);
    QCOMPARE(desktop.x11().windowClass(lumora->processId()), named);
}

void TestLumoraResident::startAtSignInIsReadFromItsEntry() {
    Desktop desktop(true);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora();
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.itemService().isEmpty(), 60000);
    const auto choice = [&desktop] { return desktop.menu().value(5); };
    QCOMPARE(choice().label, QStringLiteral("Start Lumora when I sign in"));
    QCOMPARE(choice().toggleType, QStringLiteral("checkmark"));
    QCOMPARE(choice().toggleState, 0);

    // From the menu, the entry appears; removed elsewhere, the menu shows it gone when it opens.
    QVERIFY(desktop.click(QStringLiteral("Start Lumora when I sign in")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(desktop.autostartEntry()), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(choice().toggleState, 1, 20000);
    // Written by the window's program, the entry starts the lumora program all the same.
    QFile entry(desktop.autostartEntry());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray lumoraProgram =
        QFile::encodeName(QFileInfo(QStringLiteral(LUMORA_EXECUTABLE)).canonicalFilePath());
    const QByteArray written = entry.readAll();
    QVERIFY2(written.contains("\nExec=\"" + lumoraProgram + "\" --hidden\n"), written.constData());
    QVERIFY(QFile::remove(desktop.autostartEntry()));
    QCOMPARE(choice().toggleState, 0);

    // From the command line, the same.
    QProcess *on = desktop.runCommand({"--autostart", "on"});
    QCOMPARE(on->exitCode(), 0);
    QCOMPARE(on->readAllStandardOutput(), QByteArray("Lumora starts when you sign in\n"));
    QCOMPARE(choice().toggleState, 1);
    QCOMPARE(desktop.runCommand({"--autostart", "off"})->exitCode(), 0);
    QVERIFY(!QFile::exists(desktop.autostartEntry()));
    QCOMPARE(choice().toggleState, 0);
    QCOMPARE(lumora->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestLumoraResident)

#include "tst_lumora_resident.moc"
