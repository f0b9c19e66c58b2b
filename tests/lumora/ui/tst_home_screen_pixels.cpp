// The real window as it reaches the screen: the status card's fixed colours, its outline and
// inner margin, and the Turn-on button's fill, read back from a grab of the rendered window.
// The controller's wake lock is a stand-in that accepts; no preference store is obtained, so
// the user's settings are never read or written.
//
// Set LUMORA_PIXELS_SCREENSHOT to a file name to keep the grab for a look.
#include "lumora_app.h"
#include "tamsel_active_theme.h"
#include "tamsel_theme_service.h"
#include "window_pixels.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cstdint>
#include <memory>

namespace {

constexpr QRgb cardFill = 0xFF052156;
constexpr QRgb cardOutline = 0xFF143A7D;
constexpr QRgb turnOnFill = 0xFF1F75CE;
// The outline's one pixel plus the card's usual inner margin.
constexpr qreal cardInset = 25;

using window_pixels::colourName;
using window_pixels::pinGraphicsDriver;
using window_pixels::sceneRect;

} // namespace

class TestHomeScreenPixels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void statusCardFill();
    void statusCardOutlineAndInset();
    void turnOnButtonFill();
    void eachThemePaintsThePageAndKeepsTheCard_data();
    void eachThemePaintsThePageAndKeepsTheCard();

private:
    [[nodiscard]] QQuickItem *item(const char *objectName) const;
    [[nodiscard]] QRgb pixelAt(QPointF logical) const {
        return window_pixels::pixelAt(m_grab, logical);
    }

    std::unique_ptr<LumoraApp> m_app;
    QQuickWindow *m_window = nullptr;
    QImage m_grab;
};

void TestHomeScreenPixels::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));

    auto controller = std::make_unique<KeepAwakeController>(
        KeepAwakeService([](std::uint32_t) { return KeepAwakeService::esContinuous; }));
    m_app = std::make_unique<LumoraApp>(std::move(controller));
    QVERIFY(m_app->run());
    m_window = qobject_cast<QQuickWindow *>(m_app->engine().rootObjects().constFirst());
    QVERIFY(m_window);

    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    pinGraphicsDriver();
    m_grab = window_pixels::grabNextFrame(m_window);
    QVERIFY(!m_grab.isNull());
    if (const QString keep = qEnvironmentVariable("LUMORA_PIXELS_SCREENSHOT"); !keep.isEmpty())
        QVERIFY(m_grab.save(keep));
}

void TestHomeScreenPixels::statusCardFill() {
    const QRectF card = sceneRect(item("statusCard"));
    QVERIFY(!card.isEmpty());

    // Inside the inner margin, clear of the content and of the rounded corners.
    const QPointF samples[] = {
        {card.left() + cardInset / 2, card.center().y()},
        {card.right() - cardInset / 2, card.center().y()},
        {card.center().x(), card.top() + cardInset / 2},
        {card.center().x(), card.bottom() - cardInset / 2},
    };
    for (const QPointF point : samples)
        QCOMPARE(colourName(pixelAt(point)), colourName(cardFill));
}

void TestHomeScreenPixels::statusCardOutlineAndInset() {
    QQuickItem *const cardItem = item("statusCard");
    const QRectF card = sceneRect(cardItem);
    const QRectF dot = sceneRect(item("statusDot"));
    const QRectF title = sceneRect(item("statusTitle"));

    // The first line of content, the dot and the title, starts 25 in from the card's edge.
    QCOMPARE(dot.left() - card.left(), cardInset);
    QCOMPARE(title.top() - card.top(), cardInset);
    const auto *content = cardItem->property("contentItem").value<QQuickItem *>();
    QVERIFY(content);
    QCOMPARE(sceneRect(content), card.adjusted(cardInset, cardInset, -cardInset, -cardInset));

    // Across the dot's middle: the outline's one pixel, the fill up to the inset, then the dot.
    const qreal y = dot.center().y();
    QCOMPARE(colourName(pixelAt({card.left(), y})), colourName(cardOutline));
    QCOMPARE(colourName(pixelAt({card.right() - 1, y})), colourName(cardOutline));
    for (qreal x = card.left() + 1; x < card.left() + cardInset; ++x)
        QCOMPARE(colourName(pixelAt({x, y})), colourName(cardFill));
    QVERIFY(pixelAt(dot.center()) != cardFill);
}

void TestHomeScreenPixels::turnOnButtonFill() {
    QQuickItem *const button = item("toggleButton");
    QCOMPARE(button->property("text").toString(), QStringLiteral("Turn on"));
    const QRectF rect = sceneRect(button);
    QCOMPARE(rect.height(), 56.0);

    // Beside the centred icon and label, away from the corners.
    QCOMPARE(colourName(pixelAt({rect.left() + 8, rect.center().y()})), colourName(turnOnFill));
    QCOMPARE(colourName(pixelAt({rect.right() - 8, rect.center().y()})), colourName(turnOnFill));
    QCOMPARE(colourName(pixelAt({rect.center().x(), rect.top() + 6})), colourName(turnOnFill));
}

void TestHomeScreenPixels::eachThemePaintsThePageAndKeepsTheCard_data() {
    QTest::addColumn<TamselThemeMode::Value>("mode");
    QTest::addColumn<QRgb>("page");
    QTest::newRow("light") << TamselThemeMode::light << QRgb(0xFFFAF8FF);
    QTest::newRow("dark") << TamselThemeMode::dark << QRgb(0xFF121318);
    QTest::newRow("classic") << TamselThemeMode::classic << QRgb(0xFFF5F5F5);
    QTest::newRow("high contrast") << TamselThemeMode::highContrast << QRgb(0xFFFFFFFF);
}

void TestHomeScreenPixels::eachThemePaintsThePageAndKeepsTheCard() {
    QFETCH(TamselThemeMode::Value, mode);
    QFETCH(QRgb, page);
    TamselActiveTheme::instance()->setBlendDuration(0);
    QCoro::waitFor(TamselThemeService::instance()->setMode(mode));
    m_grab = window_pixels::grabNextFrame(m_window);
    QVERIFY(!m_grab.isNull());
    if (const QString keep = qEnvironmentVariable("LUMORA_PIXELS_SCREENSHOT"); !keep.isEmpty())
        QVERIFY(m_grab.save(keep + QLatin1Char('-') + TamselThemeMode::prefsValue(mode) +
                            QStringLiteral(".png")));

    const QRectF card = sceneRect(item("statusCard"));
    // Beside the centred column, the page itself.
    QCOMPARE(colourName(pixelAt({card.left() / 2, card.center().y()})), colourName(page));
    QCOMPARE(colourName(pixelAt({card.left() + cardInset / 2, card.center().y()})),
             colourName(cardFill));
    QCOMPARE(colourName(pixelAt({card.left(), sceneRect(item("statusDot")).center().y()})),
             colourName(cardOutline));
}

QQuickItem *TestHomeScreenPixels::item(const char *objectName) const {
    auto *const found = m_window->findChild<QQuickItem *>(QLatin1String(objectName));
    if (!found)
        qFatal("The window has no item named %s", objectName);
    return found;
}

QTEST_MAIN(TestHomeScreenPixels)

#include "tst_home_screen_pixels.moc"
