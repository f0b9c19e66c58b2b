#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

// The top-level windows of the X display the test runs on, as a window manager sees them: which
// process owns each, whether it is on screen, and the polite request to close one.
class X11Windows {
public:
    X11Windows() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_pid = atom("_NET_WM_PID");
        m_protocols = atom("WM_PROTOCOLS");
        m_delete = atom("WM_DELETE_WINDOW");
    }
    ~X11Windows() { xcb_disconnect(m_connection); }

    X11Windows(const X11Windows &) = delete;
    X11Windows &operator=(const X11Windows &) = delete;

    [[nodiscard]] bool isOpen() const { return !xcb_connection_has_error(m_connection); }

    // The top-level window of process `pid` titled "Lumora"; Qt sets both on its windows.
    [[nodiscard]] std::optional<xcb_window_t> windowOf(qint64 pid) const {
        static constexpr QByteArrayView wanted("Lumora");
        for (const xcb_window_t child : childrenOf(m_root)) {
            if (ownerOf(child) != pid)
                continue;
            const auto title = reply(
                xcb_get_property_reply(m_connection,
                                       xcb_get_property(m_connection, 0, child, XCB_ATOM_WM_NAME,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                                       nullptr));
            if (title &&
                QByteArrayView(static_cast<const char *>(xcb_get_property_value(title.get())),
                               xcb_get_property_value_length(title.get())) == wanted)
                return child;
        }
        return std::nullopt;
    }

    // Whether the process's window is mapped and drawn on the screen.
    [[nodiscard]] bool isShown(qint64 pid) const {
        const auto window = windowOf(pid);
        return window && isViewable(*window);
    }

    // The colour (0xRRGGBB) at `x`, `y` in the process's window, as it is on the screen.
    [[nodiscard]] std::optional<quint32> pixel(qint64 pid, int16_t x, int16_t y) const {
        const auto window = windowOf(pid);
        if (!window)
            return std::nullopt;
        const auto image = reply(xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, *window, x, y, 1, 1, ~0u),
            nullptr));
        // A 24-bit screen keeps a pixel in 32 bits, blue first.
        if (!image || image->depth != 24 || xcb_get_image_data_length(image.get()) < 4)
            return std::nullopt;
        const uint8_t *bgrx = xcb_get_image_data(image.get());
        return quint32(bgrx[2]) << 16 | quint32(bgrx[1]) << 8 | bgrx[0];
    }

    // The class half of the window's WM_CLASS, by which docks match it to its menu entry.
    [[nodiscard]] QByteArray windowClass(qint64 pid) const {
        const auto window = windowOf(pid);
        if (!window)
            return {};
        const auto names = reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, *window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr));
        if (!names)
            return {};
        // Two NUL-terminated strings: the instance, then the class.
        const QList<QByteArray> parts =
            QByteArray(static_cast<const char *>(xcb_get_property_value(names.get())),
                       xcb_get_property_value_length(names.get()))
                .split('\0');
        return parts.size() >= 2 ? parts.at(1) : QByteArray();
    }

    // Whether a window of process `pid` is shown inside another program's window: a tray icon
    // docked in a panel, which reparents it there. (No window manager runs in the tests, so
    // nothing else moves a window of Lumora's under another.)
    [[nodiscard]] bool isEmbedded(qint64 pid) const {
        for (const xcb_window_t child : childrenOf(m_root)) {
            if (ownerOf(child) != pid && hasViewableWindowOf(child, pid))
                return true;
        }
        return false;
    }

    // Whether any top-level window of process `pid` is on the screen, whatever its title.
    [[nodiscard]] bool showsAnyWindow(qint64 pid) const {
        for (const xcb_window_t child : childrenOf(m_root)) {
            if (ownerOf(child) == pid && isViewable(child))
                return true;
        }
        return false;
    }

    // What a window manager sends when the user clicks the window's close button.
    bool askToClose(qint64 pid) {
        const auto window = windowOf(pid);
        if (!window)
            return false;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = *window;
        event.type = m_protocols;
        event.data.data32[0] = m_delete;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, *window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        return xcb_flush(m_connection) > 0;
    }

private:
    template<typename T> static std::unique_ptr<T, decltype(&std::free)> reply(T *value) {
        return {value, &std::free};
    }

    // The process that says it owns `window`; none where it says nothing.
    [[nodiscard]] std::optional<qint64> ownerOf(xcb_window_t window) const {
        const auto owner = reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pid, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (!owner || xcb_get_property_value_length(owner.get()) != 4)
            return std::nullopt;
        return *static_cast<const quint32 *>(xcb_get_property_value(owner.get()));
    }

    // Whether a window below `window` belongs to `pid` and is on the screen.
    [[nodiscard]] bool hasViewableWindowOf(xcb_window_t window, qint64 pid) const {
        for (const xcb_window_t child : childrenOf(window)) {
            if ((ownerOf(child) == pid && isViewable(child)) || hasViewableWindowOf(child, pid))
                return true;
        }
        return false;
    }

    // The windows right below `window`, bottom first; none where the server does not say.
    [[nodiscard]] std::vector<xcb_window_t> childrenOf(xcb_window_t window) const {
        const auto tree = reply(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            return {};
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }

    // Whether `window` is mapped and drawn on the screen.
    [[nodiscard]] bool isViewable(xcb_window_t window) const {
        const auto attributes = reply(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    xcb_atom_t atom(const char *name) const {
        const auto answer = reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name),
            nullptr));
        return answer ? answer->atom : XCB_ATOM_NONE;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_delete = XCB_ATOM_NONE;
};
