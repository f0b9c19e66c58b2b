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
#include <optional>

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// What the copies of damaged files beside the sandbox's file hold.
QByteArrayList damagedCopies(const SettingsSandbox &sandbox) {
    const QFileInfo file(sandbox.filePath());
    QByteArrayList held;
    for (const QString &name :
         QDir(file.path())
             .entryList({file.fileName() + QStringLiteral(".damaged-*")}, QDir::Files)) {
        QFile copy(file.path() + u'/' + name);
        held.append(copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray("unreadable"));
    }
    return held;
}

} // namespace

// Reading and writing typed preferences, and what a damaged or unwritable file does to them.
class TestTamselPreferenceStore : public QObject {
    Q_OBJECT

private slots:
    void readsEachKindOnlyFromValuesOfThatKind_data();
    void readsEachKindOnlyFromValuesOfThatKind();
    void writesReachTheDiskAndAnswerOnALaterTurn();
    void garbledFileReadsAsEmptyAndAcceptsWrites();
    void damagedFileKeepsWhatCanBeRead_data();
    void damagedFileKeepsWhatCanBeRead();
    void writesKeepTheOtherValuesOfAReadableFile();
    void aDamagedFileThatCannotBeMendedReadsAsEmpty();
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
    QCOMPARE(damagedCopies(sandbox), QByteArrayList{garbled});
}

void TestTamselPreferenceStore::damagedFileKeepsWhatCanBeRead_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<std::optional<bool>>("keepDisplayOn");
    QTest::addColumn<std::optional<QString>>("duration");
    QTest::addColumn<QByteArray>("mended");
    const std::optional<QString> hours2 = QStringLiteral("hours2");
    static const char junk[] =
        "autoReleaseDuration=hours2\n\x00\x01\xfe\xff\nkeepDisplayOn=true\r\n";

    QTest::newRow("last line without a value")
        << QByteArray("keepDisplayOn=true\nu") << std::optional(true) << std::optional<QString>()
        << QByteArray("keepDisplayOn=true\n");
    QTest::newRow("a line without a value between two values")
        << QByteArray("keepDisplayOn=false\nu\nautoReleaseDuration=hours2\n")
        << std::optional(false) << hours2
        << QByteArray("keepDisplayOn=false\nautoReleaseDuration=hours2\n\n");
    QTest::newRow("a bad line in a later section")
        << QByteArray("[General]\nkeepDisplayOn=false\nautoReleaseDuration=hours2\n[other]\nu\n")
        << std::optional(false) << hours2
        << QByteArray("[General]\nkeepDisplayOn=false\nautoReleaseDuration=hours2\n[other]\n\n");
    QTest::newRow("unclosed section")
        << QByteArray("[General\nkeepDisplayOn=false\n") << std::optional(false)
        << std::optional<QString>() << QByteArray("keepDisplayOn=false\n\n");
    QTest::newRow("binary junk amid values")
        << QByteArray::fromRawData(junk, sizeof junk - 1) << std::optional(true) << hours2
        << QByteArray("autoReleaseDuration=hours2\nkeepDisplayOn=true\n\n");
}

// One unreadable line no longer costs the user every choice: the file is kept as it was beside
// it, and what Qt can read stays, for every store, whichever reads first.
void TestTamselPreferenceStore::damagedFileKeepsWhatCanBeRead() {
    QFETCH(QByteArray, file);
    QFETCH(std::optional<bool>, keepDisplayOn);
    QFETCH(std::optional<QString>, duration);
    QFETCH(QByteArray, mended);
    SettingsSandbox sandbox;
    sandbox.writeFile(file);
    const QString keepDisplayOnKey = QStringLiteral("keepDisplayOn");
    const QString durationKey = QStringLiteral("autoReleaseDuration");

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "could not be read; a copy of it is kept as .*\\.damaged-[0-9-]+; "
                             "[0-9]+ unreadable lines were left out of it, the rest applies")));
    auto first = std::make_unique<TamselPreferenceStore>();
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(first->readBool(keepDisplayOnKey), keepDisplayOn);
        QCOMPARE(first->readText(durationKey), duration);
    }
    TamselPreferenceStore alongside;
    QCOMPARE(alongside.readBool(keepDisplayOnKey), keepDisplayOn);
    first.reset();
    TamselPreferenceStore later;
    QCOMPARE(later.readText(durationKey), duration);
    QCOMPARE(later.readBool(keepDisplayOnKey), keepDisplayOn);
    QCOMPARE(sandbox.readFile(), mended);

    // A choice made now joins what was kept.
    QVERIFY(QCoro::waitFor(later.writeText(QStringLiteral("mode"), QStringLiteral("dark"))));
    TamselPreferenceStore reopened;
    QCOMPARE(reopened.readBool(keepDisplayOnKey), keepDisplayOn);
    QCOMPARE(reopened.readText(durationKey), duration);
    QCOMPARE(reopened.readText(QStringLiteral("mode")), QStringLiteral("dark"));

    QCOMPARE(damagedCopies(sandbox), QByteArrayList{file});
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

// Where no copy of a damaged file can be kept, it is not touched: nothing is read from it, and
// the first choice replaces it; a choice made later by another part of the app joins that one.
void TestTamselPreferenceStore::aDamagedFileThatCannotBeMendedReadsAsEmpty() {
    SettingsSandbox sandbox;
    sandbox.writeFile("keepDisplayOn=false\nautoReleaseDuration=hours2\nu");
    // Folders stand where the copy would go, for the next few seconds.
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = 0; second < 10; ++second) {
        QVERIFY(QDir().mkpath(sandbox.filePath() + QStringLiteral(".damaged-") +
                              now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    }
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "no copy of it could be kept; the defaults apply until a choice")));
    TamselPreferenceStore theme;
    TamselPreferenceStore keepAwake;
    QCOMPARE(theme.readBool(QStringLiteral("keepDisplayOn")), std::nullopt);
    QCOMPARE(keepAwake.readText(QStringLiteral("autoReleaseDuration")), std::nullopt);
    QCOMPARE(sandbox.readFile(), QByteArray("keepDisplayOn=false\nautoReleaseDuration=hours2\nu"));

    QVERIFY(QCoro::waitFor(theme.writeText(QStringLiteral("mode"), QStringLiteral("dark"))));
    QCOMPARE(keepAwake.readBool(QStringLiteral("keepDisplayOn")), std::nullopt);
    QVERIFY(QCoro::waitFor(keepAwake.writeBool(QStringLiteral("keepDisplayOn"), true)));

    TamselPreferenceStore reopened;
    QCOMPARE(reopened.readText(QStringLiteral("mode")), QStringLiteral("dark"));
    QCOMPARE(reopened.readBool(QStringLiteral("keepDisplayOn")), true);
    QCOMPARE(reopened.readText(QStringLiteral("autoReleaseDuration")), std::nullopt);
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
