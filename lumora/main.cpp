#include "command_line.h"
#include "command_runner.h"
#include "lumora_programs.h"
#include "parent_console.h"
#include "wake_lock_log.h"

#include <QCoreApplication>

// The `lumora` program: carries out the command line's commands itself, without a window or a
// display, and hands the window's starts over to the window program.
int main(int argc, char *argv[]) {
    const QStringList arguments = LumoraPrograms::arguments(argc, argv);

    logWakeLockDebugLines();

    if (CommandLine::isCommand(arguments)) {
        attachToParentConsole();
        QCoreApplication app(argc, argv);
        setUpCommandLineProcess();
        const auto line = readCommandLine(arguments);
        return line.ok() ? runCommandLine(*line.value()) : usageError(line.reason());
    }

    QCoreApplication app(argc, argv);
    // A mistake is told here, without a display; Qt's own options are the window program's, and
    // what is left beside them must be right before the window program is asked to read it.
    if (const auto line = readCommandLine(LumoraPrograms::withoutWindowSystemOptions(arguments));
        !line.ok()) {
        attachToParentConsole();
        return usageError(line.reason());
    }
    return LumoraPrograms::handOverToWindow(argv);
}
