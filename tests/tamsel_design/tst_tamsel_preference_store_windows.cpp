#include "settings_sandbox.h"
#include "stored_kinds.h"
#include "tamsel_preference_store.h"

#include <QSettings>
#include <QTest>

// On Windows the preferences live in the registry, under the user's
// Software\Tamsel App Development\Lumora key: here the registry of the Wine prefix the test runs
// in, which each test's sandbox empties.
class TestTamselPreferenceStore : public QObject {
    Q_OBJECT

private slots:
    void readsEachKindOnlyFromValuesOfThatKind_data();
    void readsEachKindOnlyFromValuesOfThatKind();
    void writesReachTheRegistryAndReadBack();
};

void TestTamselPreferenceStore::readsEachKindOnlyFromValuesOfThatKind_data() {
    QTest::addColumn<QVariant>("stored"); // invalid: no value
    QTest::addColumn<QVariant>("expectedBool");
    QTest::addColumn<QVariant>("expectedText");

    QTest::newRow("missing value") << QVariant() << QVariant() << QVariant();
    QTest::newRow("true") << QVariant(QStringLiteral("true")) << QVariant(true)
                          << QVariant(QStringLiteral("true"));
    QTest::newRow("false") << QVariant(QStringLiteral("false")) << QVariant(false)
                           << QVariant(QStringLiteral("false"));
    QTest::newRow("a word is no boolean")
        << QVariant(QStringLiteral("yes")) << QVariant() << QVariant(QStringLiteral("yes"));
    QTest::newRow("a number is neither") << QVariant(1) << QVariant() << QVariant();
    QTest::newRow("non-ASCII text")
        << QVariant(QStringLiteral(u"café")) << QVariant() << QVariant(QStringLiteral(u"café"));
}

void TestTamselPreferenceStore::readsEachKindOnlyFromValuesOfThatKind() {
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expectedBool);
    QFETCH(QVariant, expectedText);
    SettingsSandbox sandbox;
    if (stored.isValid()) {
        QSettings values = SettingsSandbox::registry();
        values.setValue(QStringLiteral("key"), stored);
        values.sync();
    }

    compareStoredKinds(expectedBool, expectedText);
}

void TestTamselPreferenceStore::writesReachTheRegistryAndReadBack() {
    SettingsSandbox sandbox;
    TamselPreferenceStore store;
    auto write = store.writeText(QStringLiteral("mode"), QStringLiteral("highContrast"));
    QVERIFY2(!write.isReady(), "a write must not answer inside the caller's own call");
    QVERIFY(QCoro::waitFor(write));
    QVERIFY(QCoro::waitFor(store.writeBool(QStringLiteral("flag"), false)));
    QCOMPARE(SettingsSandbox::registry().value(QStringLiteral("mode")).toString(),
             QStringLiteral("highContrast"));

    TamselPreferenceStore reopened;
    QCOMPARE(reopened.readText(QStringLiteral("mode")), QStringLiteral("highContrast"));
    QCOMPARE(reopened.readBool(QStringLiteral("flag")), false);
}

QTEST_GUILESS_MAIN(TestTamselPreferenceStore)
#include "tst_tamsel_preference_store_windows.moc"
