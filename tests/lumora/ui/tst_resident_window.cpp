#include "keep_awake_controller.h"
#include "resident_window.h"
#include "settings_sandbox.h"
#include "tray_icon.h"

#include <QApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// What closing the window does: with a notification area at that moment and the lock held it lets
// the window go and keeps the lock; in every other case the window closes (and with it Lumora). A
// window let go is made again when it is to be shown.
class TestResidentWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void closing_data();
    void closing();
    void showingAndHidingFromTheIcon();
    void quittingReleasesTheLock();

private:
    void makeLumora();

    std::unique_ptr<SettingsSandbox> m_settings;
    std::unique_ptr<KeepAwakeController> m_controller;
    std::unique_ptr<TrayIcon> m_tray;
    // Every window made, whether or not it is still there.
    QList<QPointer<QQuickWindow>> m_windows;
    std::unique_ptr<ResidentWindow> m_resident;
    std::vector<std::uint32_t> m_words;
    // Whether the desktop has a notification area, as the tray icon is told.
    bool m_notificationArea = true;
};

void TestResidentWindow::init() {
    m_resident.reset();
    for (QQuickWindow *window : std::as_const(m_windows))
        delete window;
    m_windows.clear();
    m_tray.reset();
    m_controller.reset();
    m_settings = std::make_unique<SettingsSandbox>();
    m_words.clear();
    m_notificationArea = true;
}

void TestResidentWindow::makeLumora() {
    m_controller =
        std::make_unique<KeepAwakeController>(KeepAwakeService([this](std::uint32_t word) {
                                                  m_words.push_back(word);
                                                  return 0x80000000u;
                                              }),
                                              0ms);
    QCoro::waitFor(m_controller->init());
    m_tray = std::make_unique<TrayIcon>(m_controller.get(), nullptr,
                                        [this] { return m_notificationArea; });
    const auto makeWindow = [this] {
        m_windows.append(new QQuickWindow);
        return m_windows.last().data();
    };
    m_resident = std::make_unique<ResidentWindow>(makeWindow(), makeWindow, m_controller.get(),
                                                  m_tray.get());
    QCoro::waitFor(m_resident->init());
    m_windows.first()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_windows.first()));
}

void TestResidentWindow::closing_data() {
    QTest::addColumn<bool>("areaAtStart");
    QTest::addColumn<bool>("areaAtClose");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("closes");

    QTest::newRow("notification area, lock held") << true << true << true << false;
    QTest::newRow("notification area, lock released") << true << true << false << true;
    QTest::newRow("no notification area, lock held") << false << false << true << true;
    QTest::newRow("no notification area, lock released") << false << false << false << true;
    // What counts is the desktop when the window closes, not when Lumora started.
    QTest::newRow("panel started later, lock held") << false << true << true << false;
    QTest::newRow("panel gone since, lock held") << true << false << true << true;
}

void TestResidentWindow::closing() {
    QFETCH(bool, areaAtStart);
    QFETCH(bool, areaAtClose);
    QFETCH(bool, held);
    QFETCH(bool, closes);

    m_notificationArea = areaAtStart;
    makeLumora();
    m_notificationArea = areaAtClose;
    if (held)
        m_controller->toggle();
    QQuickWindow *const window = m_windows.first();
    QCOMPARE(window->close(), closes);
    QVERIFY(!window->isVisible());
    // Kept in the notification area, the window is let go, with all it holds.
    if (!closes) {
        QTRY_VERIFY(m_windows.first().isNull());
        QCOMPARE(m_resident->window(), nullptr);
    }
    // The lock stays as it was: the window going never touches it.
    QCOMPARE(m_controller->isActive(), held);
    QCOMPARE(m_words.size(), std::size_t(held ? 1 : 0));
}

void TestResidentWindow::showingAndHidingFromTheIcon() {
    makeLumora();
    m_controller->toggle();
    QVERIFY(!m_windows.first()->close());
    QTRY_VERIFY(m_windows.first().isNull());

    // Shown again, it is a new window, and closing it goes the same way.
    emit m_tray->showRequested();
    QCOMPARE(m_windows.size(), 2);
    QQuickWindow *const again = m_windows.last();
    QCOMPARE(m_resident->window(), again);
    QVERIFY(again->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(again));
    emit m_tray->showRequested();
    QCOMPARE(m_windows.size(), 2);

    // A click on the icon hides the window only where it is the active one.
    again->requestActivate();
    if (QTest::qWaitForWindowActive(again)) {
        emit m_tray->activated();
        QTRY_VERIFY(m_windows.last().isNull());
    } else {
        QVERIFY(!again->close());
    }
    emit m_tray->activated();
    QCOMPARE(m_windows.size(), 3);
    QVERIFY(m_windows.last()->isVisible());
    QVERIFY(m_controller->isActive());
}

void TestResidentWindow::quittingReleasesTheLock() {
    makeLumora();
    m_controller->toggle();
    QVERIFY(m_controller->isActive());
    emit m_tray->quitRequested();
    QVERIFY(!m_controller->isActive());
    QCOMPARE(m_words.size(), std::size_t(2));
}

QTEST_MAIN(TestResidentWindow)

#include "tst_resident_window.moc"
