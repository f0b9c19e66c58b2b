#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>

// Hands a URI to the system's handler for its scheme.
class TamselUrlLauncher {
public:
    // Answers, on a later turn of the event loop, whether a handler took the URI.
    [[nodiscard]] static QCoro::Task<bool> launch(QUrl url);

    using Launcher = std::function<bool(const QUrl &)>;
    // Replaces the system's handler, for tests; an empty function restores it.
    static void setLauncher(Launcher launcher);
};
