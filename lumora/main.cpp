#include "application_start.h"
#include "command_line.h"
#include "command_runner.h"
#include "debug_log.h"
#include "parent_console.h"
#include "process_watch.h"
#include "start_up.h"
#include "wake_lock_log.h"

#include <QApplication>

#include <cstdio>

namespace {

Fallible<CommandLine> readArguments(const QStringList &arguments) {
    return CommandLine::parse(arguments, QDateTime::currentDateTime(), ProcessWatch::exists);
}

int usageError(const QString &reason) {
    std::fprintf(stderr, "lumora: %s\n%s", reason.toLocal8Bit().constData(),
                 CommandLine::usage().toLocal8Bit().constData());
    return 2;
}

} // namespace

int main(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    debug_log::setSink([](std::string_view line) {
        qCDebug(wakeLockLog).noquote() << QString::fromUtf8(line.data(), qsizetype(line.size()));
    });

    // The command line's own paths need no window, and no display.
    if (CommandLine::isCommand(arguments)) {
        attachToParentConsole();
        QCoreApplication app(argc, argv);
        setUpLumoraProcess();
        const auto line = readArguments(arguments);
        return line.ok() ? runCommandLine(*line.value()) : usageError(line.reason());
    }

    QApplication app(argc, argv);
    ApplicationStart::setUpWindowProcess();
    // Qt has taken its own options (-platform, -qwindowgeometry and the like) by now.
    const auto line = readArguments(app.arguments().mid(1));
    if (!line.ok()) {
        attachToParentConsole();
        return usageError(line.reason());
    }

    ApplicationStart lumora;
    return lumora.exec(line.value()->action == CommandLine::Action::hidden);
}
