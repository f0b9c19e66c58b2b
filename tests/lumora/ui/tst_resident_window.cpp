#include "keep_awake_controller.h"
#include "resident_window.h"
#include "settings_sandbox.h"
#include "tray_icon.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// What closing the window does: with a notification area and the lock held it hides the window
// and keeps the lock; in every other case the window closes (and with it Lumora).
class TestResidentWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void closing_data();
    void closing();
    void showingAndHidingFromTheIcon();
    void quittingReleasesTheLock();

private:
    void makeLumora(bool withTray);

    std::unique_ptr<SettingsSandbox> m_settings;
    std::unique_ptr<KeepAwakeController> m_controller;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<ResidentWindow> m_resident;
    std::vector<std::uint32_t> m_words;
};

void TestResidentWindow::init() {
    m_resident.reset();
    m_window.reset();
    m_tray.reset();
    m_controller.reset();
    m_settings = std::make_unique<SettingsSandbox>();
    m_words.clear();
}

void TestResidentWindow::makeLumora(bool withTray) {
    m_controller =
        std::make_unique<KeepAwakeController>(KeepAwakeService([this](std::uint32_t word) {
                                                  m_words.push_back(word);
                                                  return 0x80000000u;
                                              }),
                                              0ms);
    QCoro::waitFor(m_controller->init());
    if (withTray)
        m_tray = std::make_unique<TrayIcon>(m_controller.get());
    m_window = std::make_unique<QQuickWindow>();
    m_resident = std::make_unique<ResidentWindow>(m_window.get(), m_controller.get(), m_tray.get());
    QCoro::waitFor(m_resident->init());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestResidentWindow::closing_data() {
    QTest::addColumn<bool>("withTray");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("closes");

    QTest::newRow("notification area, lock held") << true << true << false;
    QTest::newRow("notification area, lock released") << true << false << true;
    QTest::newRow("no notification area, lock held") << false << true << true;
    QTest::newRow("no notification area, lock released") << false << false << true;
}

void TestResidentWindow::closing() {
    QFETCH(bool, withTray);
    QFETCH(bool, held);
    QFETCH(bool, closes);

    makeLumora(withTray);
    if (held)
        m_controller->toggle();
    QCOMPARE(m_window->close(), closes);
    QVERIFY(!m_window->isVisible());
    // The lock stays as it was: the window going never touches it.
    QCOMPARE(m_controller->isActive(), held);
    QCOMPARE(m_words.size(), std::size_t(held ? 1 : 0));
}

void TestResidentWindow::showingAndHidingFromTheIcon() {
    makeLumora(true);
    m_controller->toggle();
    QVERIFY(!m_window->close());
    QVERIFY(!m_window->isVisible());

    emit m_tray->showRequested();
    QVERIFY(m_window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // A click on the icon hides the window only where it is the active one.
    m_window->requestActivate();
    if (QTest::qWaitForWindowActive(m_window.get())) {
        emit m_tray->activated();
        QVERIFY(!m_window->isVisible());
    }
    emit m_tray->activated();
    QVERIFY(m_window->isVisible());
    QVERIFY(m_controller->isActive());
}

void TestResidentWindow::quittingReleasesTheLock() {
    makeLumora(true);
    m_controller->toggle();
    QVERIFY(m_controller->isActive());
    emit m_tray->quitRequested();
    QVERIFY(!m_controller->isActive());
    QCOMPARE(m_words.size(), std::size_t(2));
}

QTEST_MAIN(TestResidentWindow)

#include "tst_resident_window.moc"
