#include "settings_sandbox.h"
#include "tamsel_preference_store.h"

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
    void unwritableFileAnswersFalseAndKeepsNothingBack();
    void obtainResumesOnALaterTurn();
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
    QTest::newRow("a word is no boolean") << QByteArray("[General]\nkey=yes\n") << QVariant()
                                          << QVariant(QStringLiteral("yes"));
    QTest::newRow("a number is no boolean") << QByteArray("[General]\nkey=1\n") << QVariant()
                                            << QVariant(QStringLiteral("1"));
    QTest::newRow("a list is no text") << QByteArray("[General]\nkey=a, b\n") << QVariant()
                                       << QVariant();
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

    TamselPreferenceStore store;
    const auto flag = store.readBool(QStringLiteral("key"));
    QCOMPARE(flag.has_value(), expectedBool.isValid());
    if (flag)
        QCOMPARE(*flag, expectedBool.toBool());
    const auto text = store.readText(QStringLiteral("key"));
    QCOMPARE(text.has_value(), expectedText.isValid());
    if (text)
        QCOMPARE(*text, expectedText.toString());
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

    TamselPreferenceStore store;
    QCOMPARE(store.readBool(QStringLiteral("keepDisplayOn")), std::nullopt);
    QCOMPARE(store.readText(QStringLiteral("keepDisplayOn")), std::nullopt);
    QVERIFY(QCoro::waitFor(store.writeBool(QStringLiteral("flag"), true)));
    QVERIFY(QCoro::waitFor(store.writeText(QStringLiteral("mode"), QStringLiteral("dark"))));

    TamselPreferenceStore reopened;
    QCOMPARE(reopened.readBool(QStringLiteral("flag")), true);
    QCOMPARE(reopened.readText(QStringLiteral("mode")), QStringLiteral("dark"));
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

QTEST_GUILESS_MAIN(TestTamselPreferenceStore)
#include "tst_tamsel_preference_store.moc"
