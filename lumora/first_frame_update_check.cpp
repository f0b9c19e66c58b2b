#include "first_frame_update_check.h"

#include <QQuickWindow>

#include <array>
#include <memory>
#include <utility>

void checkForUpdatesAfterFirstFrame(QQuickWindow *window, QObject *context,
                                    std::function<void()> startCheck) {
    if (!window) {
        startCheck();
        return;
    }
    struct Waiting {
        std::array<QMetaObject::Connection, 2> connections;
        std::function<void()> startCheck;
    };
    auto waiting = std::make_shared<Waiting>();
    waiting->startCheck = std::move(startCheck);
    // A frame's call may already be queued when the window goes, or a second frame's with it:
    // the first call to arrive takes the check, and the others find nothing left to start.
    const auto startOnce = [waiting] {
        for (const auto &connection : waiting->connections)
            QObject::disconnect(connection);
        if (const auto check = std::exchange(waiting->startCheck, nullptr))
            check();
    };
    // Frames are swapped on the render thread; the check starts on the context's.
    waiting->connections[0] = QObject::connect(window, &QQuickWindow::frameSwapped, context,
                                               startOnce, Qt::QueuedConnection);
    waiting->connections[1] = QObject::connect(window, &QObject::destroyed, context, startOnce);
}
