#pragma once

#include "instance_commands.h"
#include "instance_server.h"
#include "keep_awake_backend.h"
#include "lumora_app.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Lumora with its window, in this process: the one Lumora of the user, which the user's later
// starts and the command line talk to, or a start that hands over to the one that runs already.
class ApplicationStart {
public:
    using LockMaker = std::function<std::unique_ptr<WakeLock>()>;
    using Started = std::function<void(LumoraApp &)>;

    // `makeLock` makes the keep-awake controller's wake lock once the start-up steps run; by
    // default the one of the system Lumora is built for.
    explicit ApplicationStart(LockMaker makeLock = [] { return chooseWakeLock(); });

    // Gives this process Lumora's identity (setUpLumoraProcess) and what the window is drawn
    // with: the name of its desktop entry, the renderer and the screen's font. Right after the
    // QApplication is made, before the arguments are read.
    static void setUpWindowProcess();
    // Before the application object: on Windows, the notification area's menu is Qt's own
    // rather than a native one. Changing or destroying the native one while the window had been
    // shown overflowed the window's stack inside Qt's Windows plugin (under Wine 8), which left
    // a process that neither answered nor ended; Qt's own menu is what Qt 5 always showed there.
    static void choosePlatformOptions();

    // `started` is called with the root once it runs, shown or in the notification area.
    void whenStarted(Started started) { m_started = std::move(started); }

    // Claims the user's channel, starts Lumora (in the notification area when `hidden`, where
    // there is one) and runs the event loop. Where Lumora runs already, asks it to show its
    // window (nothing when `hidden`) and ends. Answers the exit code. Needs the QApplication.
    int exec(bool hidden);

    // Asks the Lumora that already runs for this user to show its window. Answers the exit code.
    static int showRunningInstance(const InstanceAddress &address);

private:
    // Runs the start-up steps, then opens the window and settles in the notification area; ends
    // the application if the window cannot open.
    QCoro::Task<> start(bool hidden);

    LockMaker m_makeLock;
    Started m_started;
    InstanceServer m_instance;
    std::unique_ptr<LumoraApp> m_root;
    InstanceCommands m_commands{m_root};
    std::optional<QCoro::Task<>> m_starting;
};
