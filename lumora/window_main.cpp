#include "application_start.h"
#include "command_line.h"
#include "command_runner.h"
#include "parent_console.h"
#include "wake_lock_log.h"

#include <QApplication>

// The window program, `lumora-window`: the `lumora` program hands its process over to this one,
// with its arguments, to open the window or to start in the notification area.
int main(int argc, char *argv[]) {
    logWakeLockDebugLines();

    ApplicationStart::choosePlatformOptions();
    QApplication app(argc, argv);
    ApplicationStart::setUpWindowProcess();
    // Qt has taken its own options (-platform, -qwindowgeometry and the like) by now.
    const auto line = readCommandLine(app.arguments().mid(1));
    if (!line.ok()) {
        attachToParentConsole();
        return usageError(line.reason());
    }
    // Its commands need no window, but are carried out here too when asked.
    if (!line.value()->opensWindow()) {
        attachToParentConsole();
        return runCommandLine(*line.value());
    }

    ApplicationStart lumora;
    return lumora.exec(line.value()->action == CommandLine::Action::hidden);
}
