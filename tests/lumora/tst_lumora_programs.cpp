/*
 * Checks two helpers against tables of cases: one takes Qt's own window options out of an argument
 * list, the other finds the window's program from the launcher's path. Each _data slot fills the
 * rows, and the slot it is named after runs once for each row. The first pair only compares lists.
 * The second makes real files in a temporary folder, because the result depends on what exists
 * there and whether it may be run. Its paths are written relative to that folder and joined to it
 * when a file is made or compared.
 */
#include "build_info.h"
#include "lumora_programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A program's file name: with Windows' .exe there.
QString program(const QString &name) {
#ifdef Q_OS_WIN
    return name + QStringLiteral(".exe");
#else
    return name;
#endif
}

} // namespace

// How `lumora` tells the window's starts from its own mistakes, and where it finds the window's
// program.
class TestLumoraPrograms : public QObject {
    Q_OBJECT

private slots:
    void leavesOutWindowSystemOptions_data();
    void leavesOutWindowSystemOptions();
    void theWindowProgramIsFoundBuiltOrInstalled_data();
    void theWindowProgramIsFoundBuiltOrInstalled();
};

void TestLumoraPrograms::leavesOutWindowSystemOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("-platform and its value")
        << QStringList{"-platform", "offscreen", "--bogus"} << QStringList{"--bogus"};
    QTest::newRow("after one of Lumora's")
        << QStringList{"--hidden", "-style", "fusion"} << QStringList{"--hidden"};
    // The value is part of the same argument, so dropping that one entry leaves an empty list.
    QTest::newRow("with its value joined")
        << QStringList{"-qmljsdebugger=port:1234"} << QStringList{};
    // -reverse takes no value, so the argument after it must survive.
    QTest::newRow("one that stands alone")
        << QStringList{"-reverse", "--bogus"} << QStringList{"--bogus"};
    // Just one value goes with the option: :99 is dropped, while the "on" after it stays.
    QTest::newRow("-display and its value")
        << QStringList{"-display", ":99", "on"} << QStringList{"on"};
    QTest::newRow("-qwindowgeometry")
        << QStringList{"-qwindowgeometry", "600x780+0+0"} << QStringList{};
    // Two dashes are Lumora's, even where Qt has an option of the name (--display is run's).
    QTest::newRow("--display") << QStringList{"--display"} << QStringList{"--display"};
    QTest::newRow("--platform") << QStringList{"--platform", "offscreen"}
                                << QStringList{"--platform", "offscreen"};
    QTest::newRow("-h") << QStringList{"-h", "x"} << QStringList{"-h", "x"};
    QTest::newRow("unknown one-dash option") << QStringList{"-x"} << QStringList{"-x"};
    QTest::newRow("Qt's name as a command") << QStringList{"platform"} << QStringList{"platform"};
}

void TestLumoraPrograms::leavesOutWindowSystemOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, left);
    QCOMPARE(LumoraPrograms::withoutWindowSystemOptions(arguments), left);
}

void TestLumoraPrograms::theWindowProgramIsFoundBuiltOrInstalled_data() {
    QTest::addColumn<QString>("launcher");
    // The window's program made beside it, empty for none, and whether it may be run.
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("found");

    // The test compares paths as text, so any ".." is folded here: a relative path of ../libexec,
    // for instance, would give libexec/lumora-window, not bin/../libexec/lumora-window.
    const QString installed =
        QDir::cleanPath(QStringLiteral("bin/") + BuildInfo::windowFromLauncher) + "/lumora-window";
    QTest::newRow("built: side by side")
        << program("build/lumora") << program("build/lumora-window") << true << true;
    QTest::newRow("installed") << program("bin/lumora") << program(installed) << true << true;
    // With an empty window name no second file is made, so the executable column has no effect on
    // this row.
    QTest::newRow("missing") << program("bin/lumora") << QString() << true << false;
#ifndef Q_OS_WIN
    // On Windows a program's name, not a permission, makes it one.
    QTest::newRow("not executable") << "bin/lumora"
                                    << "bin/lumora-window" << false << false;
#endif
}

void TestLumoraPrograms::theWindowProgramIsFoundBuiltOrInstalled() {
    QFETCH(QString, launcher);
    QFETCH(QString, window);
    QFETCH(bool, executable);
    QFETCH(bool, found);

    QTemporaryDir root;
    const QDir folder(root.path());
    const auto make = [&folder](const QString &program, bool runnable) {
        QVERIFY(folder.mkpath(QFileInfo(program).path()));
        QFile file(folder.filePath(program));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The files stay empty; just their permissions matter. Permissions() is the empty set, so
        // a file that may not be run keeps only the owner's read and write.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                    (runnable ? QFile::ExeOwner : QFile::Permissions())));
    };
    make(launcher, true);
    if (!window.isEmpty())
        make(window, executable);

    // A miss is expected as an empty string, not as the path that was tried.
    QCOMPARE(LumoraPrograms::window(folder.filePath(launcher)),
             found ? folder.filePath(window) : QString());
}

QTEST_GUILESS_MAIN(TestLumoraPrograms)
#include "tst_lumora_programs.moc"
