#include "settings_sandbox.h"
#include "stored_kinds.h"
#include "tamsel_preference_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// Reading and writing typed preferences, and what a damaged or unwritable file does to them.
class TestTamselPreferenceStore : public QObject {
    Q_OBJECT

private slots:
    void readsEachKindOnlyFromValuesOfThatKind_data();
    void readsEachKindOnlyFromValuesOfThatKind();
    void writesReachTheDiskAndAnswerOnALaterTurn();
    void garbledFileReadsAsEmptyAndAcceptsWrites();
    void damagedFileReadsAsEmptyEveryTime_data();
    void damagedFileReadsAsEmptyEveryTime();
    void writesKeepTheOtherValuesOfAReadableFile();
    void firstWritesToADamagedFileKeepOnlyWhatWasWritten();
    void unwritableFileAnswersFalseAndKeepsNothingBack();
    void obtainResumesOnALaterTurn();
    void copiesOfUnfinishedWritesAreRemoved();
};

void TestTamselPreferenceStore::readsEachKindOnlyFromValuesOfThatKind_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVariant>("expectedBool"); // invalid: absent
    QTest::addColumn<QVariant>("expectedText");

    QTest::newRow("missing key") << QByteArray("[General]\nother=1\n") << QVariant() << QVariant();
    QTest::newRow("true") << QByteArray("[General]\nkey=true\n") << QVariant(true)
                          << QVariant(QStringLiteral("true"));
    QTest::newRow("false") << QByteArray("[General]\nkey=false\n") << QVariant(false)
                           << QVariant(QStringLiteral("false"));
    QTest::newRow("a word is no boolean")
        << QByteArray("[General]\nkey=yes\n") << QVariant() << QVariant(QStringLiteral("yes"));
    QTest::newRow("a number is no boolean")
        << QByteArray("[General]\nkey=1\n") << QVariant() << QVariant(QStringLiteral("1"));
    QTest::newRow("a list is no text")
        << QByteArray("[General]\nkey=a, b\n") << QVariant() << QVariant();
    QTest::newRow("empty text") << QByteArray("[General]\nkey=\n") << QVariant()
                                << QVariant(QString(""));
    QTest::newRow("non-ASCII text") << QByteArray("[General]\nkey=caf\\xe9\n") << QVariant()
                                    << QVariant(QStringLiteral(u"café"));
}

void TestTamselPreferenceStore::readsEachKindOnlyFromValuesOfThatKind() {
    QFETCH(QByteArray, file);
    QFETCH(QVariant, expectedBool);
    QFETCH(QVariant, expectedText);
    SettingsSandbox sandbox;
    sandbox.writeFile(file);

    compareStoredKinds(expectedBool, expectedText);
}

void TestTamselPreferenceStore::writesReachTheDiskAndAnswerOnALaterTurn() {
    SettingsSandbox sandbox;
    TamselPreferenceStore store;

    auto write = store.writeText(QStringLiteral("mode"), QStringLiteral("highContrast"));
    QVERIFY2(!write.isReady(), "a write must not answer inside the caller's own call");
    // Synced before it answers: the file holds the value already.
    QVERIFY(sandbox.readFile().contains("mode=highContrast"));
    QVERIFY(QCoro::waitFor(write));
    QVERIFY(QCoro::waitFor(store.writeBool(QStringLiteral("flag"), false)));

    TamselPreferenceStore reopened;
    QCOMPARE(reopened.readText(QStringLiteral("mode")), QStringLiteral("highContrast"));
    QCOMPARE(reopened.readBool(QStringLiteral("flag")), false);
}

void TestTamselPreferenceStore::garbledFileReadsAsEmptyAndAcceptsWrites() {
    SettingsSandbox sandbox;
    sandbox.writeFile(QByteArray("\x00\xff[[[General\n=\x01\x02\nkeepDisplayOn\n\xfe", 32));

    const QByteArray garbled = sandbox.readFile();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "could not be read; a copy of it is kept")));
    TamselPreferenceStore store;
    QCOMPARE(store.readBool(QStringLiteral("keepDisplayOn")), std::nullopt);
    QCOMPARE(store.readText(QStringLiteral("keepDisplayOn")), std::nullopt);
    QVERIFY(QCoro::waitFor(store.writeBool(QStringLiteral("flag"), true)));
    QVERIFY(QCoro::waitFor(store.writeText(QStringLiteral("mode"), QStringLiteral("dark"))));

    TamselPreferenceStore reopened;
    QCOMPARE(reopened.readBool(QStringLiteral("flag")), true);
    QCOMPARE(reopened.readText(QStringLiteral("mode")), QStringLiteral("dark"));

    // What was there before is kept beside it, byte for byte, once.
    const QFileInfo file(sandbox.filePath());
    const QStringList copies =
        QDir(file.path()).entryList({file.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QFile copy(file.path() + u'/' + copies.first());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), garbled);
}

void TestTamselPreferenceStore::damagedFileReadsAsEmptyEveryTime_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("last line without a value") << QByteArray("keepDisplayOn=true\nu");
    QTest::newRow("two values, then a line without one")
        << QByteArray("keepDisplayOn=false\nautoReleaseDuration=hours2\nu");
    QTest::newRow("a bad line in a later section")
        << QByteArray("[General]\nkeepDisplayOn=false\nautoReleaseDuration=hours2\n[other]\nu\n");
    QTest::newRow("unclosed section") << QByteArray("[General\nkeepDisplayOn=false\n");
}

// Qt finds a section's damage only when it first parses it, and tells only the QSettings that
// did: the answers must not depend on which read came first or which store asked.
void TestTamselPreferenceStore::damagedFileReadsAsEmptyEveryTime() {
    QFETCH(QByteArray, file);
    SettingsSandbox sandbox;
    sandbox.writeFile(file);
    const QString keepDisplayOn = QStringLiteral("keepDisplayOn");
    const QString duration = QStringLiteral("autoReleaseDuration");

    auto first = std::make_unique<TamselPreferenceStore>();
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(first->readBool(keepDisplayOn), std::nullopt);
        QCOMPARE(first->readText(duration), std::nullopt);
    }
    TamselPreferenceStore alongside;
    QCOMPARE(alongside.readBool(keepDisplayOn), std::nullopt);
    first.reset();
    TamselPreferenceStore later;
    QCOMPARE(later.readText(duration), std::nullopt);
    QCOMPARE(later.readBool(keepDisplayOn), std::nullopt);
    QCOMPARE(sandbox.readFile(), file);
}

void TestTamselPreferenceStore::writesKeepTheOtherValuesOfAReadableFile() {
    SettingsSandbox sandbox;
    sandbox.writeFile("[General]\nkeepDisplayOn=false\nautoReleaseDuration=hours2\n");
    {
        TamselPreferenceStore store;
        QVERIFY(QCoro::waitFor(store.writeText(QStringLiteral("mode"), QStringLiteral("dark"))));
    }
    TamselPreferenceStore reopened;
    QCOMPARE(reopened.readBool(QStringLiteral("keepDisplayOn")), false);
    QCOMPARE(reopened.readText(QStringLiteral("autoReleaseDuration")), QStringLiteral("hours2"));
    QCOMPARE(reopened.readText(QStringLiteral("mode")), QStringLiteral("dark"));
}

// Two parts of the app each hold a store over one damaged file. What the first writes replaces
// the file; what the second writes later joins it instead of replacing it again.
void TestTamselPreferenceStore::firstWritesToADamagedFileKeepOnlyWhatWasWritten() {
    SettingsSandbox sandbox;
    sandbox.writeFile("keepDisplayOn=false\nautoReleaseDuration=hours2\nu");
    TamselPreferenceStore theme;
    TamselPreferenceStore keepAwake;

    QVERIFY(QCoro::waitFor(theme.writeText(QStringLiteral("mode"), QStringLiteral("dark"))));
    QCOMPARE(theme.readText(QStringLiteral("mode")), QStringLiteral("dark"));
    QCOMPARE(theme.readBool(QStringLiteral("keepDisplayOn")), std::nullopt);
    QCOMPARE(keepAwake.readBool(QStringLiteral("keepDisplayOn")), std::nullopt);
    QVERIFY(QCoro::waitFor(keepAwake.writeBool(QStringLiteral("keepDisplayOn"), true)));

    TamselPreferenceStore reopened;
    QCOMPARE(reopened.readText(QStringLiteral("mode")), QStringLiteral("dark"));
    QCOMPARE(reopened.readBool(QStringLiteral("keepDisplayOn")), true);
    QCOMPARE(reopened.readText(QStringLiteral("autoReleaseDuration")), std::nullopt);
    QVERIFY(!sandbox.readFile().contains("hours2"));
}

void TestTamselPreferenceStore::unwritableFileAnswersFalseAndKeepsNothingBack() {
    SettingsSandbox sandbox;
    sandbox.makeUnwritable();

    TamselPreferenceStore store;
    QCOMPARE(QCoro::waitFor(store.writeBool(QStringLiteral("flag"), true)), false);
    QCOMPARE(store.readBool(QStringLiteral("missing")), std::nullopt);
}

void TestTamselPreferenceStore::obtainResumesOnALaterTurn() {
    SettingsSandbox sandbox;
    auto obtaining = TamselPreferenceStore::obtain();
    QVERIFY(!obtaining.isReady());
    const auto store = QCoro::waitFor(obtaining);
    QVERIFY(store != nullptr);
}

// A copy Qt wrote and a dying process never renamed is removed when the store opens; a fresh
// one (a write going on) and other files stay.
void TestTamselPreferenceStore::copiesOfUnfinishedWritesAreRemoved() {
    SettingsSandbox sandbox;
    sandbox.writeFile("[General]\nmode=dark\n");
    const QString folder = QFileInfo(sandbox.filePath()).path();
    const auto make = [&folder](const char *name, int secondsOld) {
        QFile file(folder + u'/' + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n");
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsOld),
                                 QFileDevice::FileModificationTime));
    };
    make("Lumora.ini.aB3xYz", 3600);
    make("Lumora.ini.Q1w2E3", 120);
    make("Lumora.ini.fresh1", 0);
    make("Lumora.ini.backup", 3600);
    make("Lumora.ini.toolong1", 3600);
    make("Other.ini.aB3xYz", 3600);

    TamselPreferenceStore store;
    QCOMPARE(store.readText(QStringLiteral("mode")), QStringLiteral("dark"));
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    QCOMPARE(left, QStringList({"Lumora.ini", "Lumora.ini.backup", "Lumora.ini.fresh1",
                                "Lumora.ini.toolong1", "Other.ini.aB3xYz"}));
}

QTEST_GUILESS_MAIN(TestTamselPreferenceStore)
#include "tst_tamsel_preference_store.moc"
