#pragma once

#include "window_display_hold.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <memory>

struct wl_display;
struct wl_registry;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

// Keeps the display on through the Wayland compositor's idle inhibit (zwp_idle_inhibit_manager_v1)
// on the surface of a window of Lumora's that is shown. A hidden window has no surface (Qt makes
// one when it shows the window and destroys it when it hides it), so the inhibit is made anew
// for each showing and ends with it; the compositor also disregards it while the window cannot
// be seen. Every top-level window is followed through an event filter on the application.
//
// The compositor's support is found on its registry as it is announced; nothing waits for the
// compositor. Where it lacks the protocol, nothing is ever held.
class WaylandIdleInhibit final : public QObject, public WindowDisplayHold {
    Q_OBJECT

public:
    // One on the application's Wayland connection; null where the application is not a Wayland
    // client (on X11, say).
    [[nodiscard]] static std::unique_ptr<WaylandIdleInhibit> create();
    ~WaylandIdleInhibit() override;

    bool hold() override;
    void release() override;
    void setListener(std::function<void(bool displayHeld)> listener) override {
        m_listener = std::move(listener);
    }
    // Whether an inhibitor is on a shown window's surface now.
    [[nodiscard]] bool isHeld() const { return m_inhibitor != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WaylandIdleInhibit(wl_display *display);

    static void announced(void *data, wl_registry *registry, uint32_t name, const char *interface,
                          uint32_t version);
    static void withdrawn(void *data, wl_registry *registry, uint32_t name);

    // Puts the inhibitor on a shown window's surface, or takes it off, as things are now; tells
    // the listener where that changes whether it is held and `quiet` is false.
    void update(bool quiet = false);
    void dropInhibitor();

    wl_display *m_display;
    wl_registry *m_registry = nullptr;
    zwp_idle_inhibit_manager_v1 *m_manager = nullptr;
    uint32_t m_managerName = 0;
    zwp_idle_inhibitor_v1 *m_inhibitor = nullptr;
    // The window whose surface carries the inhibitor.
    QPointer<QWindow> m_window;
    std::function<void(bool)> m_listener;
    bool m_wanted = false;
    bool m_updateQueued = false;
};
