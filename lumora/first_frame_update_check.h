#pragma once

#include <functional>

class QObject;
class QQuickWindow;

// Starts the update check once the window's first frame is on the screen, or once the window is
// destroyed before it has one: the first frame shows nothing of the check, and the check loads
// the network and TLS code. With no window (`window` null) there is no frame to wait for, and
// the check starts at once. `startCheck` runs once at most, on the thread of `context`, and not
// after `context` has gone.
void checkForUpdatesAfterFirstFrame(QQuickWindow *window, QObject *context,
                                    std::function<void()> startCheck);
