// Lumora with the desktop's real notification area and notification daemon, on a virtual X
// display with the test's own buses: trayer (an XEmbed tray), xfce4-panel (whose status tray
// hosts StatusNotifierItems and XEmbed icons alike) and dunst.
#include "desktop_session.h"

#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr auto releasedNotice =
    "Lumora released the wake lock. This computer follows its usual power policy again.";

// One panel with the status tray alone, where xfconfd finds it.
constexpr auto xfcePanelConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

constexpr auto dunstConfig = R"([global]
    monitor = 0
    follow = none
[urgency_normal]
    timeout = 0
)";

bool writeFile(const QString &path, const char *text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == qint64(qstrlen(text));
}

bool isOnTheBus(Desktop &desktop, const QString &name) {
    return desktop.buses().sessionBus().interface()->isServiceRegistered(name).value();
}

// Starts the panel `host` in the desktop; answers its process, or null if it cannot.
QProcess *startPanel(Desktop &desktop, const QString &host) {
    if (host == QStringLiteral("trayer"))
        return desktop.startProgram(QStringLiteral(TRAYER_EXECUTABLE),
                                    {QStringLiteral("--edge"), QStringLiteral("top"),
                                     QStringLiteral("--expand"), QStringLiteral("false"),
                                     QStringLiteral("--width"), QStringLiteral("10")});
    // The panel reads its layout from xfconfd, which the test's bus cannot start on demand.
    if (!writeFile(desktop.homePath(
                       QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml")),
                   xfcePanelConfig))
        return nullptr;
    desktop.startProgram(QStringLiteral(XFCONFD_EXECUTABLE));
    if (!QTest::qWaitFor([&] { return isOnTheBus(desktop, QStringLiteral("org.xfce.Xfconf")); },
                         30000))
        return nullptr;
    return desktop.startProgram(QStringLiteral(XFCE4_PANEL_EXECUTABLE),
                                {QStringLiteral("--disable-wm-check")});
}

} // namespace

class TestLumoraPanels : public QObject {
    Q_OBJECT

private slots:
    void theIconComesWithALatePanel_data();
    void theIconComesWithALatePanel();
    void noticesGoThroughTheNotificationDaemon();
    void withoutADaemonTheTrayShowsTheNotice();
    void aDaemonTheBusStartsGetsTheNotice();
};

void TestLumoraPanels::theIconComesWithALatePanel_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("asItem");
    QTest::newRow("trayer (XEmbed)") << QStringLiteral("trayer") << false;
    // Its status tray is a StatusNotifierWatcher that hosts XEmbed icons too (xfconf has no
    // switch for that): the icon must come as an item, and alone.
    QTest::newRow("xfce4-panel (status tray)") << QStringLiteral("xfce4-panel") << true;
    // A panel with no XEmbed tray at all: only the item can keep Lumora when the window closes.
    QTest::newRow("StatusNotifierWatcher alone") << QStringLiteral("watcher") << true;
}

void TestLumoraPanels::theIconComesWithALatePanel() {
    QFETCH(QString, host);
    QFETCH(bool, asItem);

    // Started at sign-in before the panel: nothing could show it again, so the window shows.
    Desktop desktop(false);
    QVERIFY(desktop.start());
    QProcess *lumora = desktop.startLumora({QStringLiteral("--hidden")});
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 60000);
    QVERIFY(!desktop.x11().isEmbedded(lumora->processId()));

    // Made before any host was there, Qt's icon is an XEmbed icon for good. A tray for those
    // receives it; a panel's watcher receives Lumora's own item instead, and Qt's icon goes.
    QProcess *panel = nullptr;
    if (host == QStringLiteral("watcher"))
        QVERIFY(desktop.startWatcher());
    else
        QVERIFY((panel = startPanel(desktop, host)));
    if (asItem) {
        const QString item =
            QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(lumora->processId());
        QTRY_COMPARE_WITH_TIMEOUT(desktop.itemService(), item, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.x11().isEmbedded(lumora->processId()), 20000);
        QCOMPARE(desktop.itemProperty(QStringLiteral("Title")).toString(), u"Lumora");
        QCOMPARE(desktop.toolTip(), u"Lumora — Normal power policy");
        QVERIFY(!desktop.iconPixels().isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isEmbedded(lumora->processId()), 30000);
    }

    // The lock on, closing the window leaves Lumora in the panel, holding it.
    QCOMPARE(desktop.runCommand({QStringLiteral("on")})->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors().size(), 1, 20000);
    QVERIFY(desktop.x11().askToClose(lumora->processId()));
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.x11().isShown(lumora->processId()), 20000);
    QVERIFY(!lumora->waitForFinished(3000));
    QCOMPARE(desktop.buses().inhibitors().size(), 1);
    if (!asItem) {
        QVERIFY(desktop.x11().isEmbedded(lumora->processId()));
        return;
    }

    // A click on the item shows the window, and closing it again leaves Lumora there.
    QTRY_COMPARE_WITH_TIMEOUT(desktop.toolTip(), u"Lumora — Keeping awake", 20000);
    QVERIFY(desktop.activate());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isShown(lumora->processId()), 20000);
    QVERIFY(desktop.x11().askToClose(lumora->processId()));
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.x11().isShown(lumora->processId()), 20000);
    QVERIFY(!lumora->waitForFinished(3000));

    // Its menu is Lumora's menu, as the panel reads it, and a click in it reaches Lumora.
    QVERIFY(desktop.click(QStringLiteral("Turn off")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(labels(desktop.menu()).value(0), u"Turn on", 20000);

    // The panel gone, the item leaves the bus, and Qt's icon docks in the next XEmbed tray.
    if (panel) {
        panel->terminate();
        QVERIFY(panel->waitForFinished(20000));
    } else {
        QVERIFY(desktop.stopWatcher());
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        !isOnTheBus(desktop,
                    QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(lumora->processId())),
        20000);
    QVERIFY(startPanel(desktop, QStringLiteral("trayer")));
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isEmbedded(lumora->processId()), 30000);
}

void TestLumoraPanels::noticesGoThroughTheNotificationDaemon() {
    // An XEmbed tray, where Qt's own notices would be balloons of its own drawing.
    Desktop desktop(false, false);
    QVERIFY(desktop.start());
    // The package's icon, where the icon theme has it once installed; dunst looks there.
    const QString icons = desktop.homePath(QStringLiteral("icons/hicolor/scalable/apps"));
    QVERIFY(QDir().mkpath(icons));
    QVERIFY(QFile::copy(QStringLiteral(PACKAGE_ICON), icons + QStringLiteral("/lumora.svg")));
    const QByteArray config =
        QByteArray(dunstConfig)
            .replace("[global]\n", "[global]\n    icon_path = " + QFile::encodeName(icons) + "\n");
    QVERIFY(
        writeFile(desktop.homePath(QStringLiteral("config/dunst/dunstrc")), config.constData()));
    desktop.startProgram(
        QStringLiteral(DUNST_EXECUTABLE),
        {QStringLiteral("-config"), desktop.homePath(QStringLiteral("config/dunst/dunstrc"))});
    QTRY_VERIFY_WITH_TIMEOUT(isOnTheBus(desktop, QStringLiteral("org.freedesktop.Notifications")),
                             30000);
    // Every call to the daemon as the bus carries it.
    QProcess *monitor = desktop.startProgram(
        QStringLiteral(DBUS_MONITOR_EXECUTABLE),
        {QStringLiteral("--session"),
         QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',"
                        "member='Notify'")},
        true);
    QVERIFY(startPanel(desktop, QStringLiteral("trayer")));

    QProcess *lumora = desktop.startLumora({QStringLiteral("--hidden")});
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isEmbedded(lumora->processId()), 60000);
    QVERIFY(!desktop.x11().isShown(lumora->processId()));
    QCOMPARE(
        desktop.runCommand({QStringLiteral("on"), QStringLiteral("--for"), QStringLiteral("2s")})
            ->exitCode(),
        0);

    // dunst has it, from Lumora: its history has it once it is closed.
    const auto fromLumora = [&desktop] {
        const QByteArray history =
            desktop.runInShell(QStringLiteral("dunstctl close-all && dunstctl history"))
                ->readAllStandardOutput();
        // Each with the icon dunst found for it.
        QStringList notices;
        for (const QJsonValue &notice :
             QJsonDocument::fromJson(history).object().value(u"data").toArray().at(0).toArray()) {
            const QJsonObject fields = notice.toObject();
            if (fields.value(u"appname").toObject().value(u"data").toString() == u"Lumora")
                notices.append(
                    fields.value(u"body").toObject().value(u"data").toString() + u'|' +
                    QFileInfo(fields.value(u"icon_path").toObject().value(u"data").toString())
                        .fileName());
        }
        return notices;
    };
    QTRY_COMPARE_WITH_TIMEOUT(
        fromLumora(),
        QStringList{QString::fromUtf8(releasedNotice) + QStringLiteral("|lumora.svg")}, 20000);

    // And the call named Lumora's icon and its desktop entry.
    QByteArray calls;
    QTRY_VERIFY_WITH_TIMEOUT(
        (calls += monitor->readAllStandardOutput()).simplified().contains("desktop-entry"), 20000);
    const QByteArray call = calls.simplified();
    // app_name, replaces_id, app_icon, summary, body; then, among the hints, the entry.
    const QByteArray arguments =
        QByteArray("member=Notify string \"Lumora\" uint32 0 string \"lumora\" "
                   "string \"Lumora\" string \"") +
        releasedNotice + '"';
    const QByteArray hint =
        "dict entry( string \"desktop-entry\" variant string \"app.tamsel.lumora\" )";
    QVERIFY2(call.contains(arguments), call.constData());
    QVERIFY2(call.contains(hint), call.constData());
}

// A daemon that the bus starts on the first call to its name (as desktops install dunst and
// the like) gets the notice: nobody owns the name until Lumora calls it.
void TestLumoraPanels::aDaemonTheBusStartsGetsTheNotice() {
    Desktop desktop(false, false);
    QVERIFY(desktop.start());
    const QString config = desktop.homePath(QStringLiteral("config/dunst/dunstrc"));
    QVERIFY(writeFile(config, dunstConfig));
    // The bus hands what it starts no session-bus address of its own (it is no "session" bus to
    // itself): the entry names it, with the display.
    const QByteArray service =
        "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/usr/bin/env DISPLAY=" +
        qgetenv("DISPLAY") +
        " DBUS_SESSION_BUS_ADDRESS=" + desktop.buses().sessionDaemon().address().toUtf8() +
        " " DUNST_EXECUTABLE " -config " + QFile::encodeName(config) + "\n";
    QVERIFY(writeFile(desktop.buses().sessionDaemon().serviceDirectory() +
                          QStringLiteral("/org.freedesktop.Notifications.service"),
                      service.constData()));
    QVERIFY(startPanel(desktop, QStringLiteral("trayer")));
    QProcess *lumora = desktop.startLumora({QStringLiteral("--hidden")});
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isEmbedded(lumora->processId()), 60000);
    QVERIFY(!isOnTheBus(desktop, QStringLiteral("org.freedesktop.Notifications")));

    QCOMPARE(
        desktop.runCommand({QStringLiteral("on"), QStringLiteral("--for"), QStringLiteral("1s")})
            ->exitCode(),
        0);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 20000);
    // Only Lumora's notice can have started it; then it has the notice, and no balloon shows.
    QTRY_VERIFY_WITH_TIMEOUT(isOnTheBus(desktop, QStringLiteral("org.freedesktop.Notifications")),
                             20000);
    const auto history = [&desktop] {
        return desktop.runInShell(QStringLiteral("dunstctl close-all && dunstctl history"))
            ->readAllStandardOutput();
    };
    QTRY_VERIFY_WITH_TIMEOUT(history().contains(releasedNotice), 20000);
    QVERIFY(!desktop.x11().showsAnyWindow(lumora->processId()));
}

void TestLumoraPanels::withoutADaemonTheTrayShowsTheNotice() {
    Desktop desktop(false, false);
    QVERIFY(desktop.start());
    QVERIFY(startPanel(desktop, QStringLiteral("trayer")));
    QProcess *lumora = desktop.startLumora({QStringLiteral("--hidden")});
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().isEmbedded(lumora->processId()), 60000);
    QVERIFY(!desktop.x11().showsAnyWindow(lumora->processId()));

    // Nobody owns the daemon's name: the notice comes as the tray's balloon, Lumora's window.
    QCOMPARE(
        desktop.runCommand({QStringLiteral("on"), QStringLiteral("--for"), QStringLiteral("1s")})
            ->exitCode(),
        0);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.buses().inhibitors(), QStringList(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.x11().showsAnyWindow(lumora->processId()), 20000);
}

QTEST_GUILESS_MAIN(TestLumoraPanels)

#include "tst_lumora_panels.moc"
