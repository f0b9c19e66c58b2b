#include "full_screen_watch.h"

#ifdef Q_OS_WIN
#include <QTimer>

// shellapi.h needs windows.h before it.
#include <windows.h>

#include <shellapi.h>
#else
#include <QByteArray>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#endif

#ifdef Q_OS_WIN
// The shell tells whether the user should not be disturbed now: a full-screen Direct3D program,
// a presentation, or another full-screen window. It sends no word when that changes, so it is
// asked every few seconds while the watch is enabled.
class FullScreenWatch::Platform {
public:
    explicit Platform(FullScreenWatch &watch) : m_watch(watch) {
        m_timer.setInterval(5000);
        QObject::connect(&m_timer, &QTimer::timeout, &m_watch, [this] { ask(); });
        m_timer.start();
        ask();
    }

    static bool applies() { return true; }
    [[nodiscard]] bool isConnected() const { return true; }

private:
    void ask() {
        QUERY_USER_NOTIFICATION_STATE state{};
        const bool fullScreen = SUCCEEDED(SHQueryUserNotificationState(&state)) &&
                                (state == QUNS_RUNNING_D3D_FULL_SCREEN ||
                                 state == QUNS_PRESENTATION_MODE || state == QUNS_BUSY);
        m_watch.assign(fullScreen);
    }

    FullScreenWatch &m_watch;
    QTimer m_timer;
};
#else
namespace {

// xcb's replies and errors are the caller's to free.
struct Free {
    void operator()(void *pointer) const { std::free(pointer); }
};
template<typename T> using Owned = std::unique_ptr<T, Free>;

constexpr uint32_t watchedEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

} // namespace

// The X server's own word on the active window. Every request is sent without waiting; its
// answer is taken when the connection's socket has something to read. Events come only when a
// property of the root or of the active window changes, so nothing runs while nothing does.
class FullScreenWatch::Platform {
public:
    explicit Platform(FullScreenWatch &watch) : m_watch(watch) {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection),
                                                       QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &m_watch,
                         [this] { drain(); });
        // The root's own events, on this connection only: Qt's connection keeps its own mask.
        select(m_root, XCB_EVENT_MASK_PROPERTY_CHANGE);
        const std::array names{QByteArrayLiteral("_NET_ACTIVE_WINDOW"),
                               QByteArrayLiteral("_NET_WM_STATE"),
                               QByteArrayLiteral("_NET_WM_STATE_FULLSCREEN")};
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto cookie = xcb_intern_atom(m_connection, 0, names[i].size(), names[i].data());
            expect(cookie.sequence, [this, i, last = i + 1 == names.size()](void *reply) {
                if (reply)
                    m_atoms[i] = static_cast<xcb_intern_atom_reply_t *>(reply)->atom;
                // The answers come in the order asked: with the last, all names are known.
                if (last)
                    readActiveWindow();
            });
        }
        send();
    }

    ~Platform() {
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }

    Platform(const Platform &) = delete;
    Platform &operator=(const Platform &) = delete;

    [[nodiscard]] bool isConnected() const { return !xcb_connection_has_error(m_connection); }

    static bool applies() {
        return QGuiApplication::platformName() == QLatin1String("xcb") &&
               !qEnvironmentVariableIsEmpty("DISPLAY");
    }

private:
    enum Atom { activeWindow, wmState, fullScreen };

    void select(xcb_window_t window, uint32_t events) {
        // A window that is gone by now answers with an error event, which drain() drops.
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &events);
        m_unsent = true;
    }

    void readActiveWindow() {
        const auto cookie =
            xcb_get_property(m_connection, 0, m_root, atom(activeWindow), XCB_ATOM_WINDOW, 0, 1);
        expect(cookie.sequence, [this](void *reply) { activeWindowRead(reply); });
    }

    void activeWindowRead(void *reply) {
        xcb_window_t window = XCB_WINDOW_NONE;
        auto *property = static_cast<xcb_get_property_reply_t *>(reply);
        if (property && property->type == XCB_ATOM_WINDOW && property->format == 32 &&
            xcb_get_property_value_length(property) >= 4)
            window = *static_cast<xcb_window_t *>(xcb_get_property_value(property));
        if (window != m_active) {
            if (m_active != XCB_WINDOW_NONE)
                select(m_active, XCB_EVENT_MASK_NO_EVENT);
            m_active = window;
            // Selected before its state is read, so that no change falls in between.
            if (m_active != XCB_WINDOW_NONE)
                select(m_active, watchedEvents);
        }
        readState();
    }

    void readState() {
        if (m_active == XCB_WINDOW_NONE) {
            m_watch.assign(false);
            return;
        }
        const xcb_window_t window = m_active;
        const auto cookie =
            xcb_get_property(m_connection, 0, window, atom(wmState), XCB_ATOM_ATOM, 0, 64);
        expect(cookie.sequence, [this, window](void *reply) {
            if (window != m_active)
                return;
            auto *property = static_cast<xcb_get_property_reply_t *>(reply);
            bool fullScreen = false;
            // No reply: the window was destroyed meanwhile.
            if (property && property->type == XCB_ATOM_ATOM && property->format == 32) {
                const auto *atoms = static_cast<xcb_atom_t *>(xcb_get_property_value(property));
                const int count = xcb_get_property_value_length(property) / 4;
                for (int i = 0; i < count && !fullScreen; ++i)
                    fullScreen = atoms[i] == atom(FullScreenWatch::Platform::fullScreen);
            }
            m_watch.assign(fullScreen);
        });
    }

    void handle(const xcb_generic_event_t *event) {
        switch (event->response_type & ~0x80) {
        case XCB_PROPERTY_NOTIFY: {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (notify->window == m_root && notify->atom == atom(activeWindow))
                readActiveWindow();
            else if (notify->window == m_active && notify->atom == atom(wmState))
                readState();
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto *notify = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
            if (notify->window == m_active) {
                m_active = XCB_WINDOW_NONE;
                m_watch.assign(false);
            }
            break;
        }
        default:
            // Errors of requests without replies (a window gone before it was selected) and
            // whatever else comes: nothing to do.
            break;
        }
    }

    // Takes every event and every answer there is by now.
    void drain() {
        bool progress = true;
        while (progress && isConnected()) {
            progress = false;
            while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
                progress = true;
                handle(event.get());
            }
            while (!m_pending.empty()) {
                void *reply = nullptr;
                xcb_generic_error_t *error = nullptr;
                if (!xcb_poll_for_reply(m_connection, m_pending.front().sequence, &reply, &error))
                    break;
                progress = true;
                const Owned<void> owned{reply};
                const Owned<xcb_generic_error_t> failure{error};
                const auto answer = std::move(m_pending.front().answer);
                m_pending.pop_front();
                answer(reply);
            }
        }
        send();
        if (!isConnected()) {
            // The X server has gone; so has every window it showed.
            m_notifier->setEnabled(false);
            m_watch.assign(false);
        }
    }

    // Every request asked so far goes out; a turn of the event loop later, answers that came
    // in while writing (which the socket no longer announces) are taken too.
    void send() {
        if (!m_unsent)
            return;
        m_unsent = false;
        xcb_flush(m_connection);
        QMetaObject::invokeMethod(
            m_notifier.get(), [this] { drain(); }, Qt::QueuedConnection);
    }

    void expect(unsigned int sequence, std::function<void(void *)> answer) {
        m_pending.push_back({sequence, std::move(answer)});
        m_unsent = true;
    }

    [[nodiscard]] xcb_atom_t atom(Atom which) const { return m_atoms[which]; }

    struct Pending {
        unsigned int sequence;
        // Takes the reply, or null where the request failed.
        std::function<void(void *)> answer;
    };

    FullScreenWatch &m_watch;
    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_active = XCB_WINDOW_NONE;
    std::array<xcb_atom_t, 3> m_atoms{};
    std::deque<Pending> m_pending;
    bool m_unsent = false;
};
#endif

FullScreenWatch::FullScreenWatch(QObject *parent)
    : AwakeWatch(parent), m_applies(Platform::applies()), m_published(reading()) {}

FullScreenWatch::~FullScreenWatch() = default;

AwakeWatch::Reading FullScreenWatch::reading() const {
    Reading reading;
    reading.applies = m_applies;
    reading.matches = m_enabled && m_applies && m_fullScreen;
    reading.keepDisplayOn = true;
    return reading;
}

void FullScreenWatch::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_fullScreen = false;
    m_platform.reset();
    if (m_enabled && m_applies) {
        m_platform = std::make_unique<Platform>(*this);
        // No X server to connect to: nothing to tell a full-screen window by.
        if (!m_platform->isConnected()) {
            m_platform.reset();
            m_applies = false;
        }
    }
    publish();
}

void FullScreenWatch::assign(bool fullScreen) {
    m_fullScreen = fullScreen;
    publish();
}

void FullScreenWatch::publish() {
    const Reading now = reading();
    if (now == m_published)
        return;
    m_published = now;
    emit readingChanged();
}
