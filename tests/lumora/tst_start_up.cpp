/*
 * Runs Lumora's real start-up inside the test process and checks the theme it settles on, what it
 * stores, and the window it opens. Each row puts a settings file in a sandbox before startLumora
 * runs; the theme and the stored file are checked next, and only then does run() open the window.
 * A separate test draws sample text before and after nameTheScreenFont and compares the pixels.
 * The application's font is shared by the whole process, so that test puts it back.
 */
#include "secure_transport.h"
#include "settings_sandbox.h"
#include "start_up.h"
#include "tamsel_theme_service.h"
#include "update_service.h"

#include <QFontInfo>
#include <QPainter>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using TamselThemeMode::Value;

// Start-up from different stored states, through to the window it opens.
class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The style must be chosen before any QML that imports Qt Quick Controls is loaded.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // Loaded once for the whole run, so that each start's check begins at once and has
        // ended (refused) before its service goes.
        QCoro::waitFor(SecureTransport::loadTlsBackend());
    }
    void opensInTheRightTheme_data();
    void opensInTheRightTheme();
    void theNamedFontDrawsTheSameText();
};

void TestStartUp::opensInTheRightTheme_data() {
    // The settings file's whole content, empty for no file at all; storedMode is the text expected
    // in it after start-up.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Value>("mode");
    QTest::addColumn<QByteArray>("storedMode");

    QTest::newRow("first start") << QByteArray() << TamselThemeMode::dark
                                 << QByteArray("tamsel_theme_mode=dark");
    QTest::newRow("user chose light")
        << QByteArray("[General]\ntamsel_theme_mode=light\nthemeInitialised=true\n")
        << TamselThemeMode::light << QByteArray("tamsel_theme_mode=light");
    // Without themeInitialised=true the stored classic does not count: start-up replaces it with
    // dark and sets the flag.
    QTest::newRow("mode stored before the first-start rule")
        << QByteArray("[General]\ntamsel_theme_mode=classic\n") << TamselThemeMode::dark
        << QByteArray("tamsel_theme_mode=dark");
    // The length is given because the data begins with a zero byte, where a plain C string would
    // end.
    QTest::newRow("garbled file") << QByteArray("\x00\x01[General\xff\nthemeInit=\xfe", 24)
                                  << TamselThemeMode::dark << QByteArray("tamsel_theme_mode=dark");
}

void TestStartUp::opensInTheRightTheme() {
    QFETCH(QByteArray, file);
    QFETCH(Value, mode);
    QFETCH(QByteArray, storedMode);
    SettingsSandbox settings;
    if (!file.isEmpty())
        settings.writeFile(file);

    // Manifests are asked of a closed port on this machine: the check fails quietly.
    const UpdateConfig lumora = UpdateConfig::lumora();
    UpdateEnvironment offline;
    offline.config = UpdateConfig(lumora.appSlug(), lumora.applicationId(), lumora.appStoreId(),
                                  lumora.androidChannel(), lumora.storageBucket(),
                                  QStringLiteral("http://127.0.0.1:9"));
    // Declared before root and so destroyed after it, since startLumora is handed a pointer to it.
    UpdateService updates(offline);

    auto root =
        QCoro::waitFor(startLumora(KeepAwakeService([](std::uint32_t) { return 1u; }), &updates));
    QCOMPARE(TamselThemeService::instance()->mode(), mode);
    QVERIFY(root->controller()->themeInitialised());
    const QByteArray stored = settings.readFile();
    QVERIFY2(stored.contains(storedMode), stored);
    QVERIFY2(stored.contains("themeInitialised=true"), stored);

    QVERIFY(root->run());
    // value(0) is null when no root object was loaded, and the cast is null for another type; the
    // check below catches both.
    auto *const window = qobject_cast<QQuickWindow *>(root->engine().rootObjects().value(0));
    QVERIFY(window);
    QCOMPARE(window->title(), QStringLiteral("Lumora"));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // With no banner and no badge, the page starts below the 4-pixel badge row.
    auto *const page = window->findChild<QQuickItem *>(QStringLiteral("homeScreen"));
    QVERIFY(page);
    QCOMPARE(page->mapToScene(QPointF(0, 0)).y(), 4.0);
}

void TestStartUp::theNamedFontDrawsTheSameText() {
    const QFont platformDefault = QGuiApplication::font();
    // Each size and weight the screen's texts use, drawn in the application's font.
    const auto draw = [] {
        QImage image(900, 520, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        int y = 0;
        for (const int pixels : {11, 12, 13, 14, 15, 16, 18, 24, 46}) {
            for (const int weight : {400, 600, 700}) {
                // A default QFont takes the application's font, which is how the same drawing code
                // shows what nameTheScreenFont changed.
                QFont font;
                font.setPixelSize(pixels);
                font.setWeight(QFont::Weight(weight));
                painter.setFont(font);
                // Lines overlap, alike in both pictures: 11-pixel text moves down by 4 and
                // 46-pixel text by 16. The last baseline is at 189 + 46 = 235, inside the 520
                // rows.
                y += pixels / 3 + 1;
                painter.drawText(4, y + pixels, QStringLiteral("Keeping awake · 1h 59m Ægir"));
            }
        }
        return image;
    };
    const QImage before = draw();
    nameTheScreenFont();
    const QFont named = QGuiApplication::font();
    const QImage after = draw();
    // Put back before the checks, since a failing one returns at once and would leave the named
    // font set.
    QGuiApplication::setFont(platformDefault);

    QCOMPARE(named.family(), QFontInfo(platformDefault).family());
    // QFontInfo tells the family really used, so a match shows the name was not replaced by
    // another font's.
    QCOMPARE(QFontInfo(named).family(), named.family());
    QCOMPARE(named.pointSizeF(), platformDefault.pointSizeF());
    QVERIFY(after == before);
}

QTEST_MAIN(TestStartUp)
#include "tst_start_up.moc"
