#include "command_line.h"
#include "command_runner.h"
#include "debug_log.h"
#include "instance_client.h"
#include "instance_commands.h"
#include "instance_log.h"
#include "instance_server.h"
#include "parent_console.h"
#include "process_watch.h"
#include "start_up.h"
#include "tray_icon.h"
#include "wake_lock_log.h"

#include <QApplication>
#include <QQuickWindow>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>

#ifdef LUMORA_BENCH_PROBE
#include "app_probe.h"
#endif

using namespace std::chrono_literals;

namespace {

// Starts checking for updates once the window's first frame is on the screen (or the window
// has gone first): the first frame shows nothing of it, and the check loads the network and TLS
// code. Without a window there is no frame to wait for.
void checkForUpdatesAfterFirstFrame(QQuickWindow *window, UpdateService *updates) {
    if (!window) {
        updates->init();
        return;
    }
    auto connections = std::make_shared<std::array<QMetaObject::Connection, 2>>();
    const auto startOnce = [connections, updates] {
        for (const auto &connection : *connections)
            QObject::disconnect(connection);
        updates->init();
    };
    // Frames are swapped on the render thread; the check starts on this one.
    (*connections)[0] = QObject::connect(window, &QQuickWindow::frameSwapped, updates, startOnce,
                                         Qt::QueuedConnection);
    (*connections)[1] = QObject::connect(window, &QObject::destroyed, updates, startOnce);
}

// Runs the start-up steps, then opens the window and settles in the notification area; ends
// the application if the window cannot open.
QCoro::Task<> start(std::unique_ptr<LumoraApp> &root, bool hidden,
                    const InstanceCommands &commands) {
#ifdef LUMORA_BENCH_PROBE
    auto started = startLumora(AppProbe::wakeLock(), nullptr);
#else
    auto started = startLumora(chooseWakeLock(), nullptr);
#endif
    root = co_await started;
    // Without a notification area a hidden Lumora could not be found again.
    const bool stayHidden = hidden && !commands.showAsked() && TrayIcon::available();
    if (!root->run(stayHidden ? LumoraApp::Start::hidden : LumoraApp::Start::shown)) {
        QCoreApplication::exit(1);
        co_return;
    }
    // Where the package manager updates Lumora, nothing is checked, and no network code runs.
    if (LUMORA_UPDATE_CHECKS)
        checkForUpdatesAfterFirstFrame(root->window(), UpdateService::instance());
    root->stayResident();
#ifdef LUMORA_BENCH_PROBE
    AppProbe::attach(*root);
#endif
}

// Asks the Lumora that already runs for this user to show its window. Answers the exit code.
int showRunningInstance(const InstanceAddress &address) {
    const auto reply = askRunningInstance(
        address.channel, {QString::fromLatin1(instance_message::showCommand), {}}, 10s);
    if (reply.ok() && reply.value()->ok)
        return 0;
    const QString reason = reply.ok() ? reply.value()->error : reply.reason();
    std::fprintf(stderr, "lumora: already running, but it did not show its window: %s\n",
                 qPrintable(reason));
    return 1;
}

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
    setUpLumoraProcess();
    // Wayland compositors and the desktop portal match the window to the installed menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.tamsel.lumora"));
    chooseDefaultRenderer();
    nameTheScreenFont();
    // Qt has taken its own options (-platform, -qwindowgeometry and the like) by now.
    const auto line = readArguments(app.arguments().mid(1));
    if (!line.ok()) {
        attachToParentConsole();
        return usageError(line.reason());
    }

    // One Lumora per user: a second start hands over to the first and ends.
    InstanceServer instance(InstanceAddress::forThisUser());
    switch (instance.claim()) {
    case InstanceServer::Claim::heldElsewhere:
        // Asked to start out of sight, there is nothing to show: the one that runs stays as it is.
        if (line.value()->action == CommandLine::Action::hidden)
            return 0;
        return showRunningInstance(instance.address());
    case InstanceServer::Claim::failed:
        qCWarning(instanceLog).noquote()
            << "running without the channel to later starts:" << instance.errorString();
        break;
    case InstanceServer::Claim::claimed:
        break;
    }

    std::unique_ptr<LumoraApp> root;
    InstanceCommands commands(root);
    instance.setHandler(
        [&commands](instance_message::Request request) { return commands(std::move(request)); });

    auto started = start(root, line.value()->action == CommandLine::Action::hidden, commands);

    return app.exec();
}
