/*
 * Hands checkForUpdatesAfterFirstFrame a callback that counts its runs, then compares the count at
 * chosen moments. Frames come either from a window really shown or from frameSwapped emitted by
 * hand, which fixes their order against the window's or context's destruction.
 * QCoreApplication::sendPostedEvents delivers queued calls at known points between those steps.
 */
#include "first_frame_update_check.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// When the update check starts beside the window: after its first frame, once.
class TestFirstFrameUpdateCheck : public QObject {
    Q_OBJECT

public:
    enum class Then { shown, twoFramesAtOnce, destroyed, frameThenDestroyed };
    Q_ENUM(Then)

private slots:
    void initTestCase() {
        // Frames without a graphics driver, on the offscreen platform.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    void withoutAWindowStartsAtOnce();
    void startsOnceTheWindowHasAFrameOrHasGone_data();
    void startsOnceTheWindowHasAFrameOrHasGone();
    void notAfterItsContextHasGone();
};

void TestFirstFrameUpdateCheck::withoutAWindowStartsAtOnce() {
    QObject context;
    int checks = 0;
    checkForUpdatesAfterFirstFrame(nullptr, &context, [&checks] { ++checks; });
    // Compared with no event processing in between, so the callback must run inside the call
    // itself.
    QCOMPARE(checks, 1);
}

void TestFirstFrameUpdateCheck::startsOnceTheWindowHasAFrameOrHasGone_data() {
    QTest::addColumn<Then>("then");
    QTest::newRow("shown") << Then::shown;
    // Two frames swapped before the event loop gets to the first one's call.
    QTest::newRow("two frames at once") << Then::twoFramesAtOnce;
    QTest::newRow("destroyed before its first frame") << Then::destroyed;
    // The frame's call still queued when the window goes.
    QTest::newRow("a frame, then destroyed") << Then::frameThenDestroyed;
}

void TestFirstFrameUpdateCheck::startsOnceTheWindowHasAFrameOrHasGone() {
    QFETCH(Then, then);
    QObject context;
    auto window = std::make_unique<QQuickWindow>();
    window->resize(200, 100);
    QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
    int checks = 0;
    checkForUpdatesAfterFirstFrame(window.get(), &context, [&checks] { ++checks; });
    // Flushes anything queued by the registration, so the zero shows that registering alone starts
    // nothing.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(checks, 0);

    switch (then) {
    case Then::shown:
        window->show();
        QTRY_VERIFY(!swapped.isEmpty());
        QTRY_COMPARE(checks, 1);
        break;
    case Then::twoFramesAtOnce:
        emit window->frameSwapped();
        emit window->frameSwapped();
        break;
    case Then::destroyed:
        window.reset();
        // No events are delivered first: destruction itself must start the check.
        QCOMPARE(checks, 1);
        break;
    case Then::frameThenDestroyed:
        emit window->frameSwapped();
        window.reset();
        break;
    }
    // Delivers every call still queued; if both hand-made frames had queued one, the count would
    // be 2.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(checks, 1);

    // Later frames and the window's end start nothing more.
    if (window) {
        // The spy also counts emitted frames: after two of those, the wait below needs a third.
        const auto framesBefore = swapped.size();
        window->show();
        window->update();
        QTRY_VERIFY(swapped.size() > framesBefore);
        window.reset();
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(checks, 1);
}

void TestFirstFrameUpdateCheck::notAfterItsContextHasGone() {
    QQuickWindow window;
    int checks = 0;
    {
        // The context dies between the frame and the delivery, while the window lives on.
        QObject context;
        checkForUpdatesAfterFirstFrame(&window, &context, [&checks] { ++checks; });
        emit window.frameSwapped();
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(checks, 0);
}

QTEST_MAIN(TestFirstFrameUpdateCheck)
#include "tst_first_frame_update_check.moc"
