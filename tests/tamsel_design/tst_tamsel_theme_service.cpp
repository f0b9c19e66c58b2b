#include "settings_sandbox.h"
#include "tamsel_theme_mode.h"
#include "tamsel_theme_service.h"

#include <QSignalSpy>
#include <QTest>

using TamselThemeMode::Value;

// Theme modes: their stored text, and the service that restores, changes and stores the mode.
class TestTamselThemeService : public QObject {
    Q_OBJECT

private slots:
    void storedTextMapsToMode_data();
    void storedTextMapsToMode();
    void initRestoresTheStoredModeOnly_data();
    void initRestoresTheStoredModeOnly();
    void setModeNotifiesBeforeStoringAndOnlyOnChange();
    void setModeBeforeInitStaysInMemory();
};

void TestTamselThemeService::storedTextMapsToMode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Value>("mode");
    QTest::addColumn<bool>("isOwnText");

    QTest::newRow("light") << "light" << TamselThemeMode::light << true;
    QTest::newRow("dark") << "dark" << TamselThemeMode::dark << true;
    QTest::newRow("classic") << "classic" << TamselThemeMode::classic << true;
    QTest::newRow("highContrast") << "highContrast" << TamselThemeMode::highContrast << true;
    QTest::newRow("capital first letter") << "Dark" << TamselThemeMode::light << false;
    QTest::newRow("all capitals") << "CLASSIC" << TamselThemeMode::light << false;
    QTest::newRow("underscore") << "high_contrast" << TamselThemeMode::light << false;
    QTest::newRow("padded") << " dark" << TamselThemeMode::light << false;
    QTest::newRow("empty") << "" << TamselThemeMode::light << false;
    QTest::newRow("other word") << "sepia" << TamselThemeMode::light << false;
}

void TestTamselThemeService::storedTextMapsToMode() {
    QFETCH(QString, text);
    QFETCH(Value, mode);
    QFETCH(bool, isOwnText);
    QCOMPARE(TamselThemeMode::fromPrefs(text), mode);
    QCOMPARE(TamselThemeMode::prefsValue(mode) == text, isOwnText);
}

void TestTamselThemeService::initRestoresTheStoredModeOnly_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Value>("mode");
    QTest::addColumn<int>("notifications");

    QTest::newRow("empty store") << QByteArray() << TamselThemeMode::light << 0;
    QTest::newRow("classic") << QByteArray("[General]\ntamsel_theme_mode=classic\n")
                             << TamselThemeMode::classic << 1;
    QTest::newRow("highContrast") << QByteArray("[General]\ntamsel_theme_mode=highContrast\n")
                                  << TamselThemeMode::highContrast << 1;
    QTest::newRow("unknown word") << QByteArray("[General]\ntamsel_theme_mode=Dark\n")
                                  << TamselThemeMode::light << 0;
    QTest::newRow("not text") << QByteArray("[General]\ntamsel_theme_mode=a, b\n")
                              << TamselThemeMode::light << 0;
}

void TestTamselThemeService::initRestoresTheStoredModeOnly() {
    QFETCH(QByteArray, file);
    QFETCH(Value, mode);
    QFETCH(int, notifications);
    SettingsSandbox sandbox;
    if (!file.isEmpty())
        sandbox.writeFile(file);

    TamselThemeService service(nullptr);
    QSignalSpy changed(&service, &TamselThemeService::modeChanged);
    QCoro::waitFor(service.init());
    QCOMPARE(service.mode(), mode);
    QCOMPARE(changed.count(), notifications);
    // A text that names no mode stays as it was until the next setMode.
    QCOMPARE(sandbox.readFile(), file);
}

void TestTamselThemeService::setModeNotifiesBeforeStoringAndOnlyOnChange() {
    SettingsSandbox sandbox;
    TamselThemeService service(nullptr);
    QCoro::waitFor(service.init());
    QSignalSpy changed(&service, &TamselThemeService::modeChanged);

    auto setting = service.setMode(TamselThemeMode::dark);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(service.mode(), TamselThemeMode::dark);
    QCoro::waitFor(setting);
    QVERIFY(sandbox.readFile().contains("tamsel_theme_mode=dark"));

    // The same mode again is written again but heard by nobody.
    sandbox.writeFile("[General]\ntamsel_theme_mode=classic\n");
    QCoro::waitFor(service.setMode(TamselThemeMode::dark));
    QCOMPARE(changed.count(), 1);
    QVERIFY(sandbox.readFile().contains("tamsel_theme_mode=dark"));

    TamselThemeService restarted(nullptr);
    QCoro::waitFor(restarted.init());
    QCOMPARE(restarted.mode(), TamselThemeMode::dark);
}

void TestTamselThemeService::setModeBeforeInitStaysInMemory() {
    SettingsSandbox sandbox;
    TamselThemeService service(nullptr);
    QSignalSpy changed(&service, &TamselThemeService::modeChanged);
    QCoro::waitFor(service.setMode(TamselThemeMode::highContrast));
    QCOMPARE(service.mode(), TamselThemeMode::highContrast);
    QCOMPARE(changed.count(), 1);
    QVERIFY(sandbox.readFile().isEmpty());
}

QTEST_GUILESS_MAIN(TestTamselThemeService)
#include "tst_tamsel_theme_service.moc"
