/*
 * Drives a FullScreenWatch from outside by writing _NET_ACTIVE_WINDOW on the root window and
 * _NET_WM_STATE on test windows, then waiting for the watch's reading to follow. The X connection
 * is opened once, and only where Qt runs on xcb; the X11 tests skip while it is null, and the last
 * test runs only on other platforms. Windows made by a test are listed until cleanup() destroys
 * them and clears the active window, so each test starts from an empty desktop. The tests also ask
 * the server which events are selected on a window, which shows whether the watch still listens to
 * it.
 */
#include "full_screen_watch.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

// The full-screen watch on a virtual X display with no window manager: the test sets the
// properties a window manager would, on windows of its own, over a connection of its own.
class TestFullScreenWatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void followsTheActiveWindow_data();
    void followsTheActiveWindow();
    void survivesAnActiveWindowAlreadyGone();
    void watchesNothingWhileDisabled();
    void doesNotApplyWithoutX11();

private:
    [[nodiscard]] xcb_atom_t atom(const char *name) const;
    xcb_window_t makeWindow();
    void setFullScreen(xcb_window_t window, bool fullScreen);
    void setActive(xcb_window_t window);
    void destroy(xcb_window_t window);
    // Every client's events selected on `window`, as the X server sums them up.
    [[nodiscard]] uint32_t selectedEvents(xcb_window_t window) const;

    xcb_connection_t *m_x = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> m_windows;
};

void TestFullScreenWatch::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Null arguments take the display from DISPLAY. xcb_connect returns an object even when it
    // fails, so failure shows only through xcb_connection_has_error.
    m_x = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(m_x));
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
}

void TestFullScreenWatch::cleanupTestCase() {
    if (m_x)
        xcb_disconnect(m_x);
}

void TestFullScreenWatch::cleanup() {
    if (!m_x)
        return;
    // The property goes first, so that the root does not name a window that the loop below has
    // destroyed.
    xcb_delete_property(m_x, m_root, atom("_NET_ACTIVE_WINDOW"));
    for (const xcb_window_t window : m_windows)
        xcb_destroy_window(m_x, window);
    m_windows.clear();
    // The reply is of no interest, but waiting for it flushes the requests above and proves the
    // server has handled them. Without it, the next test's watch, reading over another connection,
    // could still find this test's active window.
    free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
}

xcb_atom_t TestFullScreenWatch::atom(const char *name) const {
    // The 0 has the server create the atom if it does not exist yet, as may be the case where no
    // window manager has used it. The reply is the caller's to free.
    auto *reply = xcb_intern_atom_reply(
        m_x, xcb_intern_atom(m_x, 0, static_cast<uint16_t>(qstrlen(name)), name), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    free(reply);
    return atom;
}

xcb_window_t TestFullScreenWatch::makeWindow() {
    const xcb_window_t window = xcb_generate_id(m_x);
    // The value mask of 0 selects no events for the test itself, so whatever selectedEvents()
    // finds on this window comes from another client.
    xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(m_x, window);
    xcb_flush(m_x);
    m_windows.push_back(window);
    return window;
}

void TestFullScreenWatch::setFullScreen(xcb_window_t window, bool fullScreen) {
    // Among other states, as window managers keep them.
    std::vector<xcb_atom_t> states{atom("_NET_WM_STATE_MAXIMIZED_VERT")};
    if (fullScreen)
        states.push_back(atom("_NET_WM_STATE_FULLSCREEN"));
    // The length counts 32-bit items, not bytes: 2 with full screen, 1 without. Replacing the
    // whole list is what takes the full-screen state away again.
    xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
                        32, static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(m_x);
}

void TestFullScreenWatch::setActive(xcb_window_t window) {
    // A property is plain data to the server, so the id of a destroyed window can be written here
    // too.
    xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_flush(m_x);
}

void TestFullScreenWatch::destroy(xcb_window_t window) {
    xcb_destroy_window(m_x, window);
    xcb_flush(m_x);
    // Forgotten here, or cleanup() would destroy the same id a second time.
    std::erase(m_windows, window);
}

uint32_t TestFullScreenWatch::selectedEvents(xcb_window_t window) const {
    // A window that is gone gives no reply and so counts as 0, the same as one nobody listens to.
    auto *reply =
        xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, window), nullptr);
    const uint32_t events = reply ? reply->all_event_masks : 0;
    free(reply);
    return events;
}

void TestFullScreenWatch::followsTheActiveWindow_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("matches");

    QTest::newRow("full screen left") << QStringLiteral("leave full screen") << false;
    QTest::newRow("another window active") << QStringLiteral("activate another") << false;
    QTest::newRow("another window active, then full screen")
        << QStringLiteral("activate another, full screen") << true;
    QTest::newRow("active window destroyed") << QStringLiteral("destroy") << false;
}

// A full-screen window active matches; then the row's change, seen through property changes.
void TestFullScreenWatch::followsTheActiveWindow() {
    if (!m_x)
        QSKIP("Needs an X display");
    QFETCH(QString, change);
    QFETCH(bool, matches);

    const xcb_window_t film = makeWindow();
    const xcb_window_t other = makeWindow();
    setFullScreen(film, true);
    setFullScreen(other, false);
    setActive(film);

    FullScreenWatch watch;
    QSignalSpy told(&watch, &AwakeWatch::readingChanged);
    watch.setEnabled(true);
    // The limit is in milliseconds; the wait runs the event loop and ends as soon as the match is
    // seen.
    QTRY_VERIFY_WITH_TIMEOUT(watch.reading().matches, 10000);
    QCOMPARE(told.count(), 1);
    QVERIFY(watch.reading().keepDisplayOn);
    QVERIFY(watch.reading().name.isEmpty());
    QVERIFY(selectedEvents(film) & XCB_EVENT_MASK_PROPERTY_CHANGE);

    if (change == QLatin1String("leave full screen")) {
        setFullScreen(film, false);
    } else if (change.startsWith(QLatin1String("activate another"))) {
        setActive(other);
        // This must be seen before the other window goes full screen: the row then expects a match
        // again, and the film's old one would pass for it.
        QTRY_VERIFY_WITH_TIMEOUT(!watch.reading().matches, 10000);
        // The film's window is no longer watched; the other one is.
        QTRY_COMPARE_WITH_TIMEOUT(selectedEvents(film), uint32_t(0), 10000);
        QVERIFY(selectedEvents(other) & XCB_EVENT_MASK_PROPERTY_CHANGE);
        if (change.endsWith(QLatin1String("full screen")))
            setFullScreen(other, true);
    } else if (change == QLatin1String("destroy")) {
        destroy(film);
    }
    QTRY_COMPARE_WITH_TIMEOUT(watch.reading().matches, matches, 10000);
    QVERIFY(watch.reading().applies);
}

// The root comes to name a window that is gone (a window manager that lags behind): the X
// server's errors for it cost nothing, and the next active window is followed as ever.
void TestFullScreenWatch::survivesAnActiveWindowAlreadyGone() {
    if (!m_x)
        QSKIP("Needs an X display");
    const xcb_window_t film = makeWindow();
    const xcb_window_t gone = makeWindow();
    setFullScreen(film, true);
    setFullScreen(gone, true);
    setActive(film);
    // Only the id is used from here on; the window is gone before the watch exists.
    destroy(gone);

    FullScreenWatch watch;
    watch.setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(watch.reading().matches, 10000);
    setActive(gone);
    QTRY_VERIFY_WITH_TIMEOUT(!watch.reading().matches, 10000);
    setActive(film);
    QTRY_VERIFY_WITH_TIMEOUT(watch.reading().matches, 10000);
    QVERIFY(watch.reading().applies);
}

void TestFullScreenWatch::watchesNothingWhileDisabled() {
    if (!m_x)
        QSKIP("Needs an X display");
    const xcb_window_t film = makeWindow();
    setFullScreen(film, true);
    setActive(film);

    FullScreenWatch watch;
    QVERIFY(!watch.reading().matches);
    QVERIFY(watch.reading().applies);
    QCOMPARE(selectedEvents(film), uint32_t(0));

    watch.setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(watch.reading().matches, 10000);
    QVERIFY(selectedEvents(film) != 0);

    // Made after the match, so the spy counts only what disabling causes. The count is checked
    // without running the event loop, so the signal has to come from within setEnabled(false); the
    // events are waited for, as the server may handle that request later.
    QSignalSpy told(&watch, &AwakeWatch::readingChanged);
    watch.setEnabled(false);
    QCOMPARE(told.count(), 1);
    QVERIFY(!watch.reading().matches);
    QTRY_COMPARE_WITH_TIMEOUT(selectedEvents(film), uint32_t(0), 10000);
}

// Run a second time on Qt's offscreen platform, as on Wayland: there is nothing to watch.
void TestFullScreenWatch::doesNotApplyWithoutX11() {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QSKIP("Runs where Qt's platform is not X11");
    FullScreenWatch watch;
    watch.setEnabled(true);
    QVERIFY(!watch.reading().applies);
    QVERIFY(!watch.reading().matches);
}

// One program serves both runs, since Qt picks its platform at start-up.
QTEST_MAIN(TestFullScreenWatch)
#include "tst_full_screen_watch.moc"
