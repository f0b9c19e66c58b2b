#pragma once

#include <functional>

// A way to keep the display on that lasts only while a window of Lumora's is shown: the
// compositor's idle inhibit on the window's surface, on Wayland. A hidden window has no surface,
// so while none is shown nothing is held, and the listener hears of each change.
class WindowDisplayHold {
public:
    WindowDisplayHold() = default;
    WindowDisplayHold(const WindowDisplayHold &) = delete;
    WindowDisplayHold &operator=(const WindowDisplayHold &) = delete;
    virtual ~WindowDisplayHold() = default;

    // Keeps the display on whenever a window is shown, from now until release(). Answers whether
    // it is kept on now.
    virtual bool hold() = 0;
    virtual void release() = 0;
    // Called with whether the display is kept on when that changes by itself (a window shown or
    // hidden, the compositor's support appearing) between hold() and release().
    virtual void setListener(std::function<void(bool displayHeld)> listener) = 0;
};
