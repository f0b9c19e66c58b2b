// The update prompts in the real window as they reach the screen: the blue and the red bar,
// the test-build badge's fill, and the forced dialog's shade over the whole window, read back
// from grabs of the rendered window. No preference store is obtained and no check is made: the
// application's update service is given its values directly.
//
// Set LUMORA_PIXELS_SCREENSHOT to a file name prefix to keep each grab for a look.
#include "lumora_app.h"
#include "update_service_probe.h"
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

constexpr QRgb blueBar = 0xFF1565C0;
constexpr QRgb redBar = 0xFFC62828;
constexpr QRgb amberFill = 0xFFB45309;

using window_pixels::colourName;
using window_pixels::pinGraphicsDriver;
using window_pixels::sceneRect;

UpdateService &service() {
    return *UpdateService::instance();
}

} // namespace

class TestUpdatePromptsPixels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void barColours_data();
    void barColours();
    void badgeFill();
    void forcedDialogShadesTheWholeWindow();
    void buttonStatesDrawOnTheButton_data();
    void buttonStatesDrawOnTheButton();

private:
    [[nodiscard]] QQuickItem *item(const char *objectName) const;
    // Waits for the window to draw what has just changed, then grabs it.
    void grab(const char *name);
    [[nodiscard]] QRgb pixelAt(QPointF logical) const {
        return window_pixels::pixelAt(m_grab, logical);
    }

    std::unique_ptr<LumoraApp> m_app;
    QQuickWindow *m_window = nullptr;
    QImage m_grab;
};

void TestUpdatePromptsPixels::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    auto controller = std::make_unique<KeepAwakeController>(
        KeepAwakeService([](std::uint32_t) { return KeepAwakeService::esContinuous; }));
    m_app = std::make_unique<LumoraApp>(std::move(controller));
    QVERIFY(m_app->run());
    m_window = qobject_cast<QQuickWindow *>(m_app->engine().rootObjects().constFirst());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    pinGraphicsDriver();
}

void TestUpdatePromptsPixels::cleanup() {
    UpdateServiceProbe::setErrorMessage(service(), std::nullopt);
    UpdateServiceProbe::setStatus(service(), UpdateStatus::upToDate);
    UpdateServiceProbe::setIsTestBuild(service(), false);
    UpdateServiceProbe::setForced(service(), false);
    // Nothing but the update closes the forced dialog: the test closes it as the update would.
    if (QObject *dialog = m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog"))) {
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog")));
    }
}

QQuickItem *TestUpdatePromptsPixels::item(const char *objectName) const {
    return m_window->findChild<QQuickItem *>(QString::fromLatin1(objectName));
}

void TestUpdatePromptsPixels::grab(const char *name) {
    m_grab = window_pixels::grabNextFrame(m_window);
    QVERIFY(!m_grab.isNull());
    if (const QString keep = qEnvironmentVariable("LUMORA_PIXELS_SCREENSHOT"); !keep.isEmpty())
        QVERIFY(m_grab.save(keep + QString::fromLatin1(name) + QStringLiteral(".png")));
}

void TestUpdatePromptsPixels::barColours_data() {
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<QRgb>("fill");
    QTest::newRow("offering") << QString() << blueBar;
    QTest::newRow("failed") << QStringLiteral("Update failed: connection reset") << redBar;
}

void TestUpdatePromptsPixels::barColours() {
    QFETCH(QString, errorMessage);
    QFETCH(QRgb, fill);
    UpdateServiceProbe::setStatus(service(), UpdateStatus::windowsUpdate);
    if (!errorMessage.isEmpty())
        UpdateServiceProbe::setErrorMessage(service(), errorMessage);
    grab(QTest::currentDataTag());

    const QRectF bar = sceneRect(item("bannerBar"));
    QVERIFY(!bar.isEmpty());
    QCOMPARE(bar.top(), 0.0);
    QCOMPARE(bar.width(), qreal(m_window->width()));
    // Along the edges, clear of the sign, the message and the button.
    const QPointF samples[] = {
        {bar.left() + 4, bar.top() + 3},
        {bar.left() + 4, bar.bottom() - 3},
        {bar.center().x(), bar.top() + 3},
        {bar.right() - 3, bar.bottom() - 3},
    };
    for (const QPointF point : samples)
        QCOMPARE(colourName(pixelAt(point)), colourName(fill));
}

void TestUpdatePromptsPixels::badgeFill() {
    UpdateServiceProbe::setIsTestBuild(service(), true);
    grab("badge");
    const QRectF badge = sceneRect(item("testBuildBadge"));
    QVERIFY(!badge.isEmpty());
    QCOMPARE(badge.topLeft(), QPointF(8, 2));
    // Between the border and the text, and below the text.
    const QPointF samples[] = {
        {badge.left() + 4, badge.center().y()},
        {badge.right() - 4, badge.center().y()},
        {badge.center().x(), badge.bottom() - 2},
    };
    for (const QPointF point : samples)
        QCOMPARE(colourName(pixelAt(point)), colourName(amberFill));
}

void TestUpdatePromptsPixels::forcedDialogShadesTheWholeWindow() {
    UpdateServiceProbe::setIsTestBuild(service(), true);
    grab("before-forced");
    const QPointF badgeInside = sceneRect(item("testBuildBadge")).topLeft() + QPointF(4, 8);
    const QPointF pageCorner(m_window->width() - 3, m_window->height() - 3);
    const QRgb badgeBefore = pixelAt(badgeInside);
    const QRgb pageBefore = pixelAt(pageCorner);
    QCOMPARE(colourName(badgeBefore), colourName(amberFill));

    UpdateServiceProbe::setStatus(service(), UpdateStatus::windowsUpdate);
    UpdateServiceProbe::setForced(service(), true);
    QTRY_VERIFY(m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog")));
    QObject *const dialog = m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    grab("forced");
    // The modal shade darkens the badge row and the page to the window's corner.
    QVERIFY(qGray(pixelAt(badgeInside)) < qGray(badgeBefore));
    QVERIFY(qGray(pixelAt(pageCorner)) < qGray(pageBefore));
    const QRectF box = sceneRect(dialog->property("background").value<QQuickItem *>());
    QVERIFY(!box.isEmpty());
    QVERIFY(m_window->contentItem()->boundingRect().contains(box));
}

void TestUpdatePromptsPixels::buttonStatesDrawOnTheButton_data() {
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QString>("state");
    for (const bool forced : {false, true}) {
        for (const char *state : {"hovered", "pressed", "focused"})
            QTest::addRow("%s %s", forced ? "dialog" : "banner", state)
                << forced << QString::fromLatin1(state);
    }
}

// The pointer on the prompt's button, a press on it and keyboard focus change the window only
// on the button (and its focus ring just outside): a highlight drawn in the wrong place changes
// pixels elsewhere. The press is let go away from the button, so no update starts.
void TestUpdatePromptsPixels::buttonStatesDrawOnTheButton() {
    QFETCH(bool, forced);
    QFETCH(QString, state);
    UpdateServiceProbe::setStatus(service(), UpdateStatus::windowsUpdate);
    UpdateServiceProbe::setForced(service(), forced);
    QTRY_VERIFY(item(forced ? "forcedUpdateButton" : "bannerButton"));
    QQuickItem *const button = item(forced ? "forcedUpdateButton" : "bannerButton");
    QTRY_VERIFY(button->isVisible() && sceneRect(button).width() > 0);
    // The dialog is fully open, or fully gone: while it fades it takes the pointer.
    const auto dialogOpen = [this] {
        const QObject *dialog =
            m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog"));
        return dialog && dialog->property("opened").toBool();
    };
    const auto dialogShown = [this] {
        const QObject *dialog =
            m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog"));
        return dialog && dialog->property("visible").toBool();
    };
    QTRY_VERIFY(forced ? dialogOpen() : !dialogShown());
    // At rest the button has no focus: the dialog hands its own to its first control.
    if (button->hasActiveFocus())
        button->parentItem()->forceActiveFocus(Qt::OtherFocusReason);
    QVERIFY(!button->hasActiveFocus());
    // The pointer rests on the prompt beside the button: what it shows elsewhere (the page's
    // scroll bar) stays as it is when it moves onto the button.
    const QRectF prompt =
        forced ? sceneRect(m_window->findChild<QObject *>(QStringLiteral("forcedUpdateDialog"))
                               ->property("background")
                               .value<QQuickItem *>())
               : sceneRect(item("bannerBar"));
    const QPointF away(prompt.left() + 4, prompt.top() + 4);
    QTest::mouseMove(m_window, away.toPoint());
    const QImage rest = window_pixels::grabSettledFrame(m_window);
    QVERIFY(!rest.isNull());

    const QRectF bounds = sceneRect(button);
    const QPoint centre = bounds.center().toPoint();
    if (state == QLatin1String("hovered")) {
        QTest::mouseMove(m_window, centre);
    } else if (state == QLatin1String("pressed")) {
        QTest::mouseMove(m_window, centre);
        QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
    } else {
        button->forceActiveFocus(Qt::TabFocusReason);
    }
    const QImage shown = window_pixels::grabSettledFrame(m_window);
    if (state == QLatin1String("pressed")) {
        QTest::mouseMove(m_window, away.toPoint());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, away.toPoint());
    }
    QVERIFY(!shown.isNull());
    const QRectF changed = window_pixels::changedRegion(rest, shown);
    QVERIFY2(!changed.isEmpty(), "the state draws nothing");
    // The ring reaches 4 beyond the edge, and a pixel the edge passes through counts as changed.
    QVERIFY2(bounds.adjusted(-5, -5, 5, 5).contains(changed),
             qPrintable(QStringLiteral("changed (%1, %2) %3x%4, the button is (%5, %6) %7x%8")
                            .arg(changed.x())
                            .arg(changed.y())
                            .arg(changed.width())
                            .arg(changed.height())
                            .arg(bounds.x())
                            .arg(bounds.y())
                            .arg(bounds.width())
                            .arg(bounds.height())));
}

QTEST_MAIN(TestUpdatePromptsPixels)
#include "tst_update_prompts_pixels.moc"
