#include "tamsel_active_theme.h"
#include "tamsel_theme_service.h"
#include "tamsel_themes.h"

#include <QSignalSpy>
#include <QTest>

using TamselThemeMode::Value;

// The four themes' values, and the blend from one theme to the next.
class TestTamselThemes : public QObject {
    Q_OBJECT

private slots:
    void forModeHandsOutOneThemePerMode();
    void themeValues_data();
    void themeValues();
    void activeThemeBlendsIntoTheNewMode();
};

void TestTamselThemes::forModeHandsOutOneThemePerMode() {
    auto *const themes = TamselThemes::instance();
    for (const Value mode : {TamselThemeMode::light, TamselThemeMode::dark,
                             TamselThemeMode::classic, TamselThemeMode::highContrast}) {
        TamselTheme *const theme = themes->forMode(mode);
        QVERIFY(theme);
        QCOMPARE(themes->forMode(mode), theme);
    }
    QVERIFY(themes->forMode(TamselThemeMode::light) != themes->forMode(TamselThemeMode::dark));
}

void TestTamselThemes::themeValues_data() {
    QTest::addColumn<Value>("mode");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QRgb>("primary");
    QTest::addColumn<QRgb>("onSurface");
    QTest::addColumn<QRgb>("onSurfaceVariant");
    QTest::addColumn<QRgb>("pageBackground");

    // The light and dark schemes come from the navy seed; their values are the reference's.
    QTest::newRow("light") << TamselThemeMode::light << false << false << QRgb(0xFF495D92)
                           << QRgb(0xFF1A1B21) << QRgb(0xFF45464F) << QRgb(0xFFFAF8FF);
    QTest::newRow("dark") << TamselThemeMode::dark << true << false << QRgb(0xFFB2C5FF)
                          << QRgb(0xFFE3E2E9) << QRgb(0xFFC5C6D0) << QRgb(0xFF121318);
    // Classic has no scheme of its own: the legacy style's light colours, on its own page colour.
    QTest::newRow("classic") << TamselThemeMode::classic << false << true << QRgb(0xFF3F51B5)
                             << QRgb(0xDE000000) << QRgb(0x89000000) << QRgb(0xFFF5F5F5);
    QTest::newRow("high contrast")
        << TamselThemeMode::highContrast << false << false << QRgb(0xFF000000) << QRgb(0xFF000000)
        << QRgb(0xFF000000) << QRgb(0xFFFFFFFF);
}

void TestTamselThemes::themeValues() {
    QFETCH(Value, mode);
    QFETCH(bool, dark);
    QFETCH(bool, legacy);
    QFETCH(QRgb, primary);
    QFETCH(QRgb, onSurface);
    QFETCH(QRgb, onSurfaceVariant);
    QFETCH(QRgb, pageBackground);
    const TamselTheme *const theme = TamselThemes::instance()->forMode(mode);
    QCOMPARE(theme->dark(), dark);
    QCOMPARE(theme->legacy(), legacy);
    QCOMPARE(theme->primary().rgba(), primary);
    QCOMPARE(theme->onSurface().rgba(), onSurface);
    QCOMPARE(theme->onSurfaceVariant().rgba(), onSurfaceVariant);
    QCOMPARE(theme->pageBackground().rgba(), pageBackground);
    QCOMPARE(theme->colors().size(),
             qsizetype(legacy ? 10 : 49 + (mode == TamselThemeMode::highContrast)));
}

void TestTamselThemes::activeThemeBlendsIntoTheNewMode() {
    auto *const service = TamselThemeService::instance();
    auto *const active = TamselActiveTheme::instance();
    active->setBlendDuration(60);
    QCoro::waitFor(service->setMode(TamselThemeMode::light));
    QTRY_COMPARE(active->pageBackground(), QColor::fromRgba(0xFFFAF8FF));

    QSignalSpy steps(active, &TamselActiveTheme::colorsChanged);
    QCoro::waitFor(service->setMode(TamselThemeMode::highContrast));
    QCOMPARE(active->theme(), TamselThemes::instance()->forMode(TamselThemeMode::highContrast));
    QTRY_COMPARE(active->onSurfaceVariant(), QColor(Qt::black));
    QCOMPARE(active->pageBackground(), QColor(Qt::white));
    QVERIFY2(steps.count() >= 2, "the change should be drawn as a blend, not a jump");
}

QTEST_GUILESS_MAIN(TestTamselThemes)
#include "tst_tamsel_themes.moc"
