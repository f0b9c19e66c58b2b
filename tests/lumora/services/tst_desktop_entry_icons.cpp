#include "desktop_entry_icons.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Desktop entries and icons in data folders of the test's own: one of the user's and two of the
// system's, as XDG_DATA_HOME and XDG_DATA_DIRS name them.
class TestDesktopEntryIcons : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsTheProgramAnEntryRuns_data();
    void readsTheProgramAnEntryRuns();
    void findsTheIconsOfRunningPrograms();

private:
    // Writes `text` into `path` below the folder `dir`, making the folders on the way.
    bool write(const QTemporaryDir &dir, const QString &path, const QByteArray &text);

    QTemporaryDir m_user;
    QTemporaryDir m_system;
    QTemporaryDir m_other;
};

bool TestDesktopEntryIcons::write(const QTemporaryDir &dir, const QString &path,
                                  const QByteArray &text) {
    const QString file = dir.filePath(path);
    QFile out(file);
    return QDir().mkpath(QFileInfo(file).path()) && out.open(QIODevice::WriteOnly) &&
           out.write(text) == text.size();
}

void TestDesktopEntryIcons::initTestCase() {
    QVERIFY(m_user.isValid() && m_system.isValid() && m_other.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_user.path()));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_system.path() + u':' + m_other.path()));
}

void TestDesktopEntryIcons::readsTheProgramAnEntryRuns_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("program");
    const auto row = [](const char *name, const char *exec, const char *program) {
        QTest::newRow(name) << QString::fromUtf8(exec) << QString::fromUtf8(program);
    };

    // Exec values as entries write them.
    row("a name", "blender %f", "blender");
    row("a path", "/usr/bin/obs --minimize-to-tray", "obs");
    row("quoted, with spaces", R"("/opt/My Game/game bin" %U)", "game bin");
    row("an escaped space, quoted", R"("/opt/My\sGame/run" --x)", "run");
    // Unquoted, the space it stands for parts the arguments.
    row("an escaped space, unquoted", R"(/opt/My\sGame/run)", "My");
    // The value's \\ is a backslash, which then keeps the quote after it.
    row("a quote inside quotes", R"("/opt/say\\"hi\\"")", "say\"hi\"");
    row("env and its settings", "env GDK_BACKEND=x11 LANG=C /usr/bin/gimp-2.10 %U", "gimp-2.10");
    row("env alone", "env A=1", "");
    row("leading spaces", "   kdenlive", "kdenlive");
    row("nothing", "", "");
}

void TestDesktopEntryIcons::readsTheProgramAnEntryRuns() {
    QFETCH(QString, exec);
    QFETCH(QString, program);
    QCOMPARE(DesktopEntryIcons::programOf(exec), program);
}

void TestDesktopEntryIcons::findsTheIconsOfRunningPrograms() {
    const QByteArray png = "\x89PNG";
    // blender: in hicolor at 48 px and as SVG; the 48 px file is taken.
    QVERIFY(write(m_system, "applications/blender.desktop",
                  "[Desktop Entry]\nType=Application\nName=Blender\nExec=blender %f\n"
                  "Icon=blender\n"));
    QVERIFY(write(m_system, "icons/hicolor/48x48/apps/blender.png", png));
    QVERIFY(write(m_system, "icons/hicolor/scalable/apps/blender.svg", "<svg/>"));
    // obs: scalable only, in the second system folder; its entry in a subfolder, run through
    // env, with a localised Icon that is not the one read.
    QVERIFY(write(m_other, "applications/studio/obs.desktop",
                  "[Desktop Entry]\nType=Application\nExec=env QT_QPA_PLATFORM=xcb obs\n"
                  "Icon[de]=obs-de\nIcon=com.obsproject.Studio\n"));
    QVERIFY(write(m_other, "icons/hicolor/scalable/apps/com.obsproject.Studio.svg", "<svg/>"));
    // gimp: the user's own entry hides the system's, whose icon would exist.
    QVERIFY(write(m_user, "applications/gimp.desktop", "[Desktop Entry]\nHidden=true\n"));
    QVERIFY(write(m_system, "applications/gimp.desktop",
                  "[Desktop Entry]\nType=Application\nExec=gimp\nIcon=gimp\n"));
    QVERIFY(write(m_system, "icons/hicolor/48x48/apps/gimp.png", png));
    // krita: by TryExec, with the icon as a file; the Exec in another group is not read.
    QVERIFY(write(m_user, "krita-icon.png", png));
    QVERIFY(write(m_system, "applications/krita.desktop",
                  "[Desktop Entry]\nType=Application\nTryExec=/usr/bin/krita\nExec=sh -c krita\n"
                  "Icon=" +
                      QFile::encodeName(m_user.filePath("krita-icon.png")) +
                      "\n[Desktop Action New]\nExec=krita --new\n"));
    // vlc: among the pixmaps; ffmpeg: an entry whose icon is nowhere; a link is no application.
    QVERIFY(write(m_system, "applications/vlc.desktop",
                  "[Desktop Entry]\nType=Application\nExec=/usr/bin/vlc --started-from-file %U\n"
                  "Icon=vlc\n"));
    QVERIFY(write(m_system, "pixmaps/vlc.xpm", "/* XPM */"));
    QVERIFY(write(m_system, "applications/ffmpeg.desktop",
                  "[Desktop Entry]\nType=Application\nExec=ffmpeg\nIcon=no-such-icon\n"));
    QVERIFY(write(m_system, "applications/site.desktop",
                  "[Desktop Entry]\nType=Link\nExec=site\nIcon=blender\n"));

    const QHash<QString, QString> icons = DesktopEntryIcons::find(
        {"blender", "obs", "gimp", "krita", "vlc", "ffmpeg", "site", "not-installed"});
    const QHash<QString, QString> expected{
        {"blender", m_system.filePath("icons/hicolor/48x48/apps/blender.png")},
        {"obs", m_other.filePath("icons/hicolor/scalable/apps/com.obsproject.Studio.svg")},
        {"krita", m_user.filePath("krita-icon.png")},
        {"vlc", m_system.filePath("pixmaps/vlc.xpm")}};
    QCOMPARE(icons, expected);
    // Only the programs asked about.
    QCOMPARE(DesktopEntryIcons::find({"vlc"}).keys(), QStringList{"vlc"});
}

QTEST_GUILESS_MAIN(TestDesktopEntryIcons)
#include "tst_desktop_entry_icons.moc"
