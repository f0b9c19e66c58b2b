// What the home screen's controls, the rules' card's among them, draw when the pointer rests on
// them, when they are pressed, when the keyboard focuses them and when they are checked, read
// back from grabs of the real window in whichever renderer QT_QUICK_BACKEND names. Each state must
// change the window, and only on its own control (or the ring just outside it): a highlight drawn
// in the wrong place changes pixels elsewhere. The checked display switch must stand out from the
// card in every theme.
//
// The controller's wake lock is a stand-in that accepts; no preference store is obtained, so
// the user's settings are never read or written (the rules are kept in a sandbox). Presses are
// let go away from the control, so nothing is clicked; the page scrolls only as the test moves
// it, to show each control whole.
#include "controller_harness.h"
#include "lumora_app.h"
#include "tamsel_active_theme.h"
#include "tamsel_theme_service.h"
#include "window_pixels.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

constexpr QRgb cardFill = 0xFF052156;
// The focus ring lies 2 outside a control and is 2 wide.
constexpr qreal ringReach = 4;
// A program on the rules' list, whose row has a switch and a button of its own.
const QString ruleProgram = QStringLiteral("render-job");
// The text field draws its focus as its own outline, 2 wide, rather than a ring outside.
const QString nameField = QStringLiteral("programNameField");

enum class State { hovered, pressed, focused, checked };

// What of a control on the card must stand out from it: its outline, a divider's line, or a
// chosen chip (its fill against the card, its label against the fill).
enum class Part { outline, divider, chosenChip };

using window_pixels::colourName;
using window_pixels::contrastRatio;
using window_pixels::sceneRect;

QString describe(const QRectF &rect) {
    return QStringLiteral("(%1, %2) %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

} // namespace

Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Part)

class TestControlStatePixels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stateDrawsOnItsOwnControl_data();
    void stateDrawsOnItsOwnControl();
    void checkedSwitchStandsOutOnTheCard_data();
    void checkedSwitchStandsOutOnTheCard();
    void edgesAndTextStandOutOnTheCard_data();
    void edgesAndTextStandOutOnTheCard();

private:
    [[nodiscard]] QQuickItem *find(const QString &objectName) const;
    [[nodiscard]] QQuickItem *item(const QString &objectName) const;
    // Scrolls the page, where needed, until `control` and its ring show whole.
    void bringIntoView(QQuickItem *control);
    void setMode(TamselThemeMode::Value mode);
    void enter(State state, QQuickItem *control);
    void leave(State state);
    // A point of the page beside the centred column, where nothing reacts to the pointer.
    [[nodiscard]] QPoint restingPoint() const { return {4, m_window->height() / 2}; }

    std::unique_ptr<ControllerHarness> m_harness;
    std::unique_ptr<LumoraApp> m_app;
    QQuickWindow *m_window = nullptr;
    bool m_keepDisplayOn = false;
    int m_duration = KeepAwakeDuration::indefinite;
};

void TestControlStatePixels::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    TamselActiveTheme::instance()->setBlendDuration(0);

    auto controller = std::make_unique<KeepAwakeController>(
        KeepAwakeService([](std::uint32_t) { return KeepAwakeService::esContinuous; }));
    m_app = std::make_unique<LumoraApp>(std::move(controller));
    QVERIFY(m_app->run());
    m_window = qobject_cast<QQuickWindow *>(m_app->engine().rootObjects().constFirst());
    QVERIFY(m_window);
    m_window->resize(600, 1000);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    window_pixels::pinGraphicsDriver();

    m_keepDisplayOn = m_app->controller()->keepDisplayOn();
    m_duration = m_app->controller()->duration().value();

    // The rules' card below the spec's cards, with one program; a press that strays must not
    // drag the page.
    m_harness = std::make_unique<ControllerHarness>();
    QCOMPARE(QCoro::waitFor(m_harness->rules()->addProgram(ruleProgram, false)), std::nullopt);
    QQuickItem *const page = item(QStringLiteral("homeScreen"));
    page->setProperty("interactive", false);
    page->setProperty("rules", QVariant::fromValue(m_harness->rules()));
    QTRY_VERIFY(find(QStringLiteral("programScreen_") + ruleProgram));
}

void TestControlStatePixels::init() {
    QTest::mouseMove(m_window, restingPoint());
}

void TestControlStatePixels::cleanup() {
    setMode(TamselThemeMode::light);
    m_harness->setBatteryApplies(true);
    KeepAwakeController *const controller = m_app->controller();
    controller->chooseKeepDisplayOn(m_keepDisplayOn);
    controller->chooseDuration(m_duration);
    QQuickItem *const page = item(QStringLiteral("homeScreen"));
    page->setProperty("contentY", 0);
    page->forceActiveFocus(Qt::MouseFocusReason);
}

void TestControlStatePixels::stateDrawsOnItsOwnControl_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<State>("state");
    QTest::addColumn<TamselThemeMode::Value>("mode");
    // Where the state may change pixels, when that is more than the control and its ring.
    QTest::addColumn<QString>("region");

    // One of each kind of control, on the spec's cards and on the rules' card.
    const QString controls[] = {QStringLiteral("toggleButton"),
                                QStringLiteral("displaySwitch"),
                                QStringLiteral("chip_hours1"),
                                QStringLiteral("footerSupportLink"),
                                nameField,
                                QStringLiteral("addProgramButton"),
                                QStringLiteral("removeProgram_") + ruleProgram,
                                QStringLiteral("programScreen_") + ruleProgram,
                                QStringLiteral("floor_20")};
    const std::pair<State, const char *> pointerStates[] = {{State::hovered, "hovered"},
                                                            {State::pressed, "pressed"}};
    for (const QString &control : controls) {
        for (const auto &[state, name] : pointerStates) {
            // A press on the field only places the cursor.
            if (control == nameField && state == State::pressed)
                continue;
            QTest::addRow("%s %s", qPrintable(control), name)
                << control << state << TamselThemeMode::light << control;
        }
        // The ring must show in every theme, on the card and on each theme's page.
        for (const auto mode : {TamselThemeMode::light, TamselThemeMode::dark,
                                TamselThemeMode::classic, TamselThemeMode::highContrast})
            QTest::addRow("%s focused %s", qPrintable(control),
                          qPrintable(TamselThemeMode::prefsValue(mode)))
                << control << State::focused << mode << control;
    }
    QTest::newRow("displaySwitch checked")
        << QStringLiteral("displaySwitch") << State::checked << TamselThemeMode::light
        << QStringLiteral("displaySwitch");
    // Checking a chip unchecks the one checked before it.
    QTest::newRow("chip_hours1 checked")
        << QStringLiteral("chip_hours1") << State::checked << TamselThemeMode::light
        << QStringLiteral("durationChips");
}

void TestControlStatePixels::stateDrawsOnItsOwnControl() {
    QFETCH(QString, control);
    QFETCH(State, state);
    QFETCH(TamselThemeMode::Value, mode);
    QFETCH(QString, region);
    setMode(mode);
    QQuickItem *const target = item(control);
    bringIntoView(target);
    if (QTest::currentTestFailed())
        return;
    if (state == State::checked) {
        // The switch off and the first chip chosen, so that both rows start unchecked.
        m_app->controller()->chooseKeepDisplayOn(false);
        m_app->controller()->chooseDuration(KeepAwakeDuration::indefinite);
    }
    const QRectF controlRect = sceneRect(target);
    // Whole pixels: an edge that falls inside a pixel is drawn into it.
    const QRectF allowed = sceneRect(item(region))
                               .adjusted(-ringReach, -ringReach, ringReach, ringReach)
                               .toAlignedRect();

    const QImage rest = window_pixels::grabSettledFrame(m_window);
    QVERIFY(!rest.isNull());
    enter(state, target);
    const QImage shown = window_pixels::grabSettledFrame(m_window);
    leave(state);
    QVERIFY(!shown.isNull());
    if (const QString keep = qEnvironmentVariable("LUMORA_PIXELS_SCREENSHOT"); !keep.isEmpty())
        QVERIFY(shown.save(keep + QLatin1Char('-') +
                           QString::fromLatin1(QTest::currentDataTag())
                               .replace(QLatin1Char(' '), QLatin1Char('-')) +
                           QStringLiteral(".png")));

    const QRectF changed = window_pixels::changedRegion(rest, shown);
    QVERIFY2(!changed.isEmpty(), "the state draws nothing");
    QVERIFY2(
        allowed.contains(changed),
        qPrintable(
            QStringLiteral("changed %1, outside %2").arg(describe(changed), describe(allowed))));
    QVERIFY2(changed.intersects(controlRect), qPrintable(describe(changed)));

    if (state == State::focused) {
        // The ring, beside the control's left edge (the field's outline, at its edge), stands
        // out from what it is drawn over.
        const qreal ringX =
            control == nameField ? controlRect.left() + 1 : controlRect.left() - ringReach + 1;
        const QPointF onRing(ringX, controlRect.center().y());
        const QRgb ring = window_pixels::pixelAt(shown, onRing);
        const QRgb under =
            window_pixels::pixelAt(rest, {controlRect.left() - ringReach + 1, onRing.y()});
        QVERIFY2(contrastRatio(ring, under) >= 3.0,
                 qPrintable(QStringLiteral("ring %1 over %2: %3:1")
                                .arg(colourName(ring), colourName(under))
                                .arg(contrastRatio(ring, under), 0, 'f', 2)));
    }
}

void TestControlStatePixels::checkedSwitchStandsOutOnTheCard_data() {
    QTest::addColumn<TamselThemeMode::Value>("mode");
    for (const auto mode : {TamselThemeMode::light, TamselThemeMode::dark, TamselThemeMode::classic,
                            TamselThemeMode::highContrast})
        QTest::newRow(qPrintable(TamselThemeMode::prefsValue(mode))) << mode;
}

void TestControlStatePixels::checkedSwitchStandsOutOnTheCard() {
    QFETCH(TamselThemeMode::Value, mode);
    setMode(mode);
    m_app->controller()->chooseKeepDisplayOn(true);
    QQuickItem *const row = item(QStringLiteral("displaySwitch"));
    QTRY_VERIFY(row->property("checked").toBool());
    auto *const indicator = row->property("indicator").value<QQuickItem *>();
    QVERIFY(indicator);
    auto *const handle = indicator->property("handle").value<QQuickItem *>();
    QVERIFY(handle);

    const QImage grab = window_pixels::grabSettledFrame(m_window);
    QVERIFY(!grab.isNull());
    const QRectF track = sceneRect(indicator);
    const QRectF knob = sceneRect(handle);
    // The handle sits at the track's end; the track shows at its other end.
    QVERIFY2(knob.center().x() > track.center().x(), qPrintable(describe(knob)));
    const QRgb handleColour = window_pixels::pixelAt(grab, knob.center());
    const QRgb trackColour = window_pixels::pixelAt(grab, {track.left() + 4, track.center().y()});
    const QRgb card = window_pixels::pixelAt(grab, {track.left() + 4, track.top() + 2});
    QCOMPARE(colourName(card), colourName(cardFill));

    const double handleContrast = contrastRatio(handleColour, card);
    const double trackContrast = contrastRatio(trackColour, card);
    QVERIFY2(std::max(handleContrast, trackContrast) >= 3.0,
             qPrintable(QStringLiteral("handle %1 at %2:1, track %3 at %4:1")
                            .arg(colourName(handleColour))
                            .arg(handleContrast, 0, 'f', 2)
                            .arg(colourName(trackColour))
                            .arg(trackContrast, 0, 'f', 2)));
}

namespace {

// Of the pixels from `from` a few steps of `step` on (across a line one pixel wide, wherever it
// falls between pixels), the one that differs most from `under`.
QRgb strongest(const QImage &grab, QPointF from, QPointF step, QRgb under) {
    QRgb found = under;
    for (int n = 0; n < 5; ++n) {
        const QRgb pixel = window_pixels::pixelAt(grab, from + n * step);
        if (contrastRatio(pixel, under) > contrastRatio(found, under))
            found = pixel;
    }
    return found;
}

} // namespace

void TestControlStatePixels::edgesAndTextStandOutOnTheCard_data() {
    QTest::addColumn<TamselThemeMode::Value>("mode");
    QTest::addColumn<QString>("control");
    QTest::addColumn<Part>("part");
    // Whether the computer has a battery: without one the battery's chips are dimmed.
    QTest::addColumn<bool>("battery");
    const struct {
        const char *control;
        Part part;
        bool battery;
    } controls[] = {
        {"chip_hours1", Part::outline, true},      {"programNameField", Part::outline, true},
        {"addProgramButton", Part::outline, true}, {"optionsDivider", Part::divider, true},
        {"batteryDivider", Part::divider, true},   {"chip_indefinite", Part::chosenChip, true},
        {"floor_0", Part::chosenChip, false},
    };
    for (const auto mode : {TamselThemeMode::light, TamselThemeMode::dark, TamselThemeMode::classic,
                            TamselThemeMode::highContrast}) {
        for (const auto &each : controls)
            QTest::addRow("%s, %s%s", qPrintable(TamselThemeMode::prefsValue(mode)), each.control,
                          each.battery ? "" : ", dimmed")
                << mode << QString::fromLatin1(each.control) << each.part << each.battery;
    }
}

// The card's colours are the same in every theme, and so are the edges and labels on it:
// outlines and dividers at least 3:1 against the card, a label at least 4.5:1 against its fill.
void TestControlStatePixels::edgesAndTextStandOutOnTheCard() {
    QFETCH(TamselThemeMode::Value, mode);
    QFETCH(QString, control);
    QFETCH(Part, part);
    QFETCH(bool, battery);
    setMode(mode);
    m_harness->setBatteryApplies(battery);
    QQuickItem *const shown = item(control);
    QTRY_COMPARE(shown->isEnabled(), battery);
    bringIntoView(shown);
    const QImage grab = window_pixels::grabSettledFrame(m_window);
    QVERIFY(!grab.isNull());
    const QRectF rect = sceneRect(shown);

    const auto atLeast = [](QRgb colour, QRgb under, double ratio, const char *what) {
        const double contrast = contrastRatio(colour, under);
        QVERIFY2(contrast >= ratio,
                 qPrintable(QStringLiteral("%1 %2 on %3: %4:1")
                                .arg(QLatin1String(what), colourName(colour), colourName(under))
                                .arg(contrast, 0, 'f', 2)));
    };
    if (part == Part::divider) {
        const QRgb card = window_pixels::pixelAt(grab, {rect.center().x(), rect.top() - 3});
        QCOMPARE(colourName(card), colourName(cardFill));
        atLeast(strongest(grab, {rect.center().x(), rect.top() - 1}, {0, 1}, card), card, 3.0,
                "the divider");
        return;
    }
    const QRgb card = window_pixels::pixelAt(grab, {rect.left() - 3, rect.center().y()});
    QCOMPARE(colourName(card), colourName(cardFill));
    const QRgb edge = strongest(grab, {rect.left() - 1, rect.center().y()}, {1, 0}, card);
    atLeast(edge, card, 3.0, "the edge");
    if (part != Part::chosenChip)
        return;
    // The label: of the pixels inside the chip, the one that differs most from its fill.
    const QRgb fill = window_pixels::pixelAt(grab, {rect.left() + 5, rect.center().y()});
    QRgb label = fill;
    for (qreal y = rect.top() + 3; y < rect.bottom() - 3; y += 0.5) {
        for (qreal x = rect.left() + 5; x < rect.right() - 5; x += 0.5) {
            const QRgb pixel = window_pixels::pixelAt(grab, {x, y});
            if (contrastRatio(pixel, fill) > contrastRatio(label, fill))
                label = pixel;
        }
    }
    atLeast(label, fill, 4.5, "the label");
}

void TestControlStatePixels::setMode(TamselThemeMode::Value mode) {
    QCoro::waitFor(TamselThemeService::instance()->setMode(mode));
}

void TestControlStatePixels::enter(State state, QQuickItem *control) {
    const QPoint centre = sceneRect(control).center().toPoint();
    switch (state) {
    case State::hovered:
        QTest::mouseMove(m_window, centre);
        QTRY_VERIFY(control->property("hovered").toBool());
        break;
    case State::pressed:
        QTest::mouseMove(m_window, centre);
        QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(control->property("pressed").toBool());
        break;
    case State::focused:
        control->forceActiveFocus(Qt::TabFocusReason);
        // A text field has no visual focus of its own: it shows whenever it has focus.
        QTRY_VERIFY(control->property("visualFocus").isValid()
                        ? control->property("visualFocus").toBool()
                        : control->hasActiveFocus());
        break;
    case State::checked:
        // From unchecked, which the rest grab has shown.
        QVERIFY(!control->property("checked").toBool());
        QMetaObject::invokeMethod(control, "clicked");
        QTRY_VERIFY(control->property("checked").toBool());
        break;
    }
}

void TestControlStatePixels::leave(State state) {
    if (state == State::pressed) {
        // Let go away from the control: a press that leaves it is no click.
        QTest::mouseMove(m_window, restingPoint());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, restingPoint());
    }
}

void TestControlStatePixels::bringIntoView(QQuickItem *control) {
    QQuickItem *const page = item(QStringLiteral("homeScreen"));
    const QRectF rect = sceneRect(control).adjusted(-ringReach, -ringReach, ringReach, ringReach);
    if (rect.top() >= 0 && rect.bottom() <= m_window->height())
        return;
    const qreal top = page->property("contentY").toReal();
    const qreal bottom = page->property("contentHeight").toReal() - page->height();
    page->setProperty("contentY", std::clamp(top + rect.center().y() - m_window->height() / 2.0,
                                             0.0, std::max(0.0, bottom)));
    const QRectF shown = sceneRect(control);
    QVERIFY2(shown.top() - ringReach >= 0 && shown.bottom() + ringReach <= m_window->height(),
             qPrintable(describe(shown)));
}

QQuickItem *TestControlStatePixels::find(const QString &objectName) const {
    // A repeater's items are no QObject children of anything: look through the item tree.
    std::function<QQuickItem *(QQuickItem *)> search = [&](QQuickItem *parent) -> QQuickItem * {
        if (parent->objectName() == objectName)
            return parent;
        for (QQuickItem *const child : parent->childItems()) {
            if (QQuickItem *const found = search(child))
                return found;
        }
        return nullptr;
    };
    return search(m_window->contentItem());
}

QQuickItem *TestControlStatePixels::item(const QString &objectName) const {
    QQuickItem *const found = find(objectName);
    if (!found)
        qFatal("The window has no item named %s", qPrintable(objectName));
    return found;
}

QTEST_MAIN(TestControlStatePixels)

#include "tst_control_state_pixels.moc"
