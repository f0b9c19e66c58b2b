#pragma once

#include <QCoro/QCoroTask>

#include "window_display_hold.h"

#include <functional>
#include <memory>

// The lock the keep-awake controller holds: it keeps the computer awake, and the display on too
// where asked. A request may take a while (another process answers it) and completes when the
// answer is in; no request waits on the calling thread. One request at a time: the caller
// starts the next once the one before has completed.
class WakeLock {
public:
    enum class Scope { system, systemAndDisplay };

    enum class Answer {
        // The lock is held for the scope asked.
        held,
        // The system is held, but nothing on this desktop can keep the display on now.
        heldWithoutDisplay,
        // The system refused, or did not answer in time.
        refused,
        // There is nothing on this system that could hold the lock.
        unavailable,
    };

    WakeLock() = default;
    WakeLock(const WakeLock &) = delete;
    WakeLock &operator=(const WakeLock &) = delete;
    virtual ~WakeLock() = default;

    // Whether this system has a way to hold the lock at all; a request may still be refused.
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // Takes the lock for `scope`, or changes the one held to it. A refused change leaves the
    // lock as it was or released, never holding more than before.
    virtual QCoro::Task<Answer> acquire(Scope scope) = 0;
    // Lets go of whatever is held. Never fails towards the caller.
    virtual QCoro::Task<> release() = 0;

    // Called when whether the display is kept on changes by itself while the lock is held (the
    // screen saver left, or came back and was asked again). Where that cannot happen, never.
    virtual void setDisplayListener(std::function<void(bool displayHeld)> listener) {
        (void)listener;
    }
    // Gives the lock a last resort for keeping the display on, which works only while a window of
    // Lumora's is shown (see WindowDisplayHold). Where the lock has better ways or none, ignored.
    virtual void setWindowDisplayHold(std::unique_ptr<WindowDisplayHold> hold) { (void)hold; }
};
