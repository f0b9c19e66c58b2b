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
    void namesWindowSystemOption_data();
    void namesWindowSystemOption();
    void theWindowProgramIsFoundBuiltOrInstalled_data();
    void theWindowProgramIsFoundBuiltOrInstalled();
};

void TestLumoraPrograms::namesWindowSystemOption_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("named");

    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << true;
    QTest::newRow("after one of Lumora's") << QStringList{"--hidden", "-style", "fusion"} << true;
    QTest::newRow("with its value joined") << QStringList{"-qmljsdebugger=port:1234"} << true;
    QTest::newRow("-qwindowgeometry") << QStringList{"-qwindowgeometry", "600x780+0+0"} << true;
    // Two dashes are Lumora's, even where Qt has an option of the name (--display is run's).
    QTest::newRow("--display") << QStringList{"--display"} << false;
    QTest::newRow("--platform") << QStringList{"--platform", "offscreen"} << false;
    QTest::newRow("-h") << QStringList{"-h", "x"} << false;
    QTest::newRow("unknown one-dash option") << QStringList{"-x"} << false;
    QTest::newRow("unknown command") << QStringList{"bogus"} << false;
    QTest::newRow("Qt's name as a command") << QStringList{"platform"} << false;
}

void TestLumoraPrograms::namesWindowSystemOption() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, named);
    QCOMPARE(LumoraPrograms::namesWindowSystemOption(arguments), named);
}

void TestLumoraPrograms::theWindowProgramIsFoundBuiltOrInstalled_data() {
    QTest::addColumn<QString>("launcher");
    // The window's program made beside it, empty for none, and whether it may be run.
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("found");

    const QString installed =
        QDir::cleanPath(QStringLiteral("bin/") + BuildInfo::windowFromLauncher) + "/lumora-window";
    QTest::newRow("built: side by side")
        << program("build/lumora") << program("build/lumora-window") << true << true;
    QTest::newRow("installed") << program("bin/lumora") << program(installed) << true << true;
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
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                    (runnable ? QFile::ExeOwner : QFile::Permissions())));
    };
    make(launcher, true);
    if (!window.isEmpty())
        make(window, executable);

    QCOMPARE(LumoraPrograms::window(folder.filePath(launcher)),
             found ? folder.filePath(window) : QString());
}

QTEST_GUILESS_MAIN(TestLumoraPrograms)
#include "tst_lumora_programs.moc"
