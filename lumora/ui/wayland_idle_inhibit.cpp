/*
 * Keeps at most one idle inhibitor, on the first shown window that has a surface. hold and release
 * record the wish in m_wanted, and update reconciles it with the manager and the windows; registry
 * and window events call update again, so a wish made too early is met later. The display
 * connection belongs to Qt and is only borrowed.
 */
#include "wayland_idle_inhibit.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"

#include <QEvent>
#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <cstring>
#include <utility>

namespace {

// Null means there is no surface to use, and update tries the next window. The surface stays Qt's
// and must not be destroyed here.
wl_surface *surfaceOf(QWindow *window) {
    auto *const native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_surface *>(
                        native->nativeResourceForWindow(QByteArrayLiteral("surface"), window))
                  : nullptr;
}

// A window of Lumora's own that is shown: not a menu or a tooltip.
bool isShownWindow(const QWindow *window) {
    // The null test lets update pass m_window, a QPointer that clears itself when its window is
    // destroyed.
    return window && window->isVisible() && window->isTopLevel() &&
           (window->type() == Qt::Window || window->type() == Qt::Dialog);
}

} // namespace

std::unique_ptr<WaylandIdleInhibit> WaylandIdleInhibit::create() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    auto *const native = QGuiApplication::platformNativeInterface();
    auto *const display = native ? static_cast<wl_display *>(native->nativeResourceForIntegration(
                                       QByteArrayLiteral("wl_display")))
                                 : nullptr;
    if (!display)
        return nullptr;
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<WaylandIdleInhibit>(new WaylandIdleInhibit(display));
}

// The listener table is static because libwayland keeps the pointer to it, not a copy.
WaylandIdleInhibit::WaylandIdleInhibit(wl_display *display) : m_display(display) {
    // The globals are announced as events, which Qt dispatches on this thread with its own.
    static const wl_registry_listener listener{&announced, &withdrawn};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    // Only sends the request. m_manager is null until announced runs, so a hold before then
    // returns false.
    wl_display_flush(m_display);
    qApp->installEventFilter(this);
}

// A queued update is dropped with this object, as it is the call's context. The last flush sends
// the destroy requests without waiting for Qt's loop.
WaylandIdleInhibit::~WaylandIdleInhibit() {
    qApp->removeEventFilter(this);
    dropInhibitor();
    if (m_manager)
        zwp_idle_inhibit_manager_v1_destroy(m_manager);
    wl_registry_destroy(m_registry);
    wl_display_flush(m_display);
}

void WaylandIdleInhibit::announced(void *data, wl_registry *registry, uint32_t name,
                                   const char *interface, uint32_t version) {
    Q_UNUSED(version);
    auto *const self = static_cast<WaylandIdleInhibit *>(data);
    // The first manager is kept and further ones are ignored.
    if (self->m_manager || std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) != 0)
        return;
    self->m_manager = static_cast<zwp_idle_inhibit_manager_v1 *>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
    self->m_managerName = name;
    // A hold wished for before the manager was known may take effect here, and the listener then
    // hears true.
    self->update();
}

void WaylandIdleInhibit::withdrawn(void *data, wl_registry *registry, uint32_t name) {
    Q_UNUSED(registry);
    auto *const self = static_cast<WaylandIdleInhibit *>(data);
    // The registry gives only a number when it withdraws a global, hence the one stored by
    // announced.
    if (!self->m_manager || name != self->m_managerName)
        return;
    self->dropInhibitor();
    zwp_idle_inhibit_manager_v1_destroy(std::exchange(self->m_manager, nullptr));
    self->update();
}

// Tells the result by its return value, not the listener. False does not cancel the wish: m_wanted
// stays set, and a window shown later can still bring the hold.
bool WaylandIdleInhibit::hold() {
    m_wanted = true;
    update(true);
    return isHeld();
}

void WaylandIdleInhibit::release() {
    m_wanted = false;
    update(true);
}

bool WaylandIdleInhibit::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Hide:
        // Qt has just destroyed the window's surface: the inhibitor on it goes at once, before a
        // new surface could take the old one's address.
        if (watched == m_window && isHeld()) {
            dropInhibitor();
            // Another window of Lumora's that is shown may carry it on.
            update(true);
            // The inhibitor was dropped before update, which therefore could not see the loss; the
            // listener is told here instead. If a second window took over, isHeld is true and
            // nothing is said.
            if (!isHeld() && m_listener)
                m_listener(false);
        }
        break;
    case QEvent::Show:
    case QEvent::Expose:
        // The flag folds a burst of show and expose events into one update.
        if (m_wanted && !isHeld() && !m_updateQueued && watched->isWindowType()) {
            // On the next turn, once the window has its surface.
            m_updateQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_updateQueued = false;
                    update();
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    // The filter only watches; true would keep the event from its receiver.
    return false;
}

void WaylandIdleInhibit::update(bool quiet) {
    const bool wasHeld = isHeld();
    // An inhibitor whose window is still shown is kept, and the search below is skipped.
    if (!m_wanted || !m_manager || !isShownWindow(m_window))
        dropInhibitor();
    if (m_wanted && m_manager && !m_inhibitor) {
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow *const window : windows) {
            wl_surface *const surface = isShownWindow(window) ? surfaceOf(window) : nullptr;
            if (!surface)
                continue;
            m_inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(m_manager, surface);
            m_window = window;
            break;
        }
    }
    wl_display_flush(m_display);
    // Compares only before and after, so a move from one window to another goes unreported.
    if (!quiet && wasHeld != isHeld() && m_listener)
        m_listener(isHeld());
}

// May be called with nothing held. The pointer is cleared along with the destroy, so isHeld is
// false at once.
void WaylandIdleInhibit::dropInhibitor() {
    if (!m_inhibitor)
        return;
    zwp_idle_inhibitor_v1_destroy(std::exchange(m_inhibitor, nullptr));
    m_window = nullptr;
}
