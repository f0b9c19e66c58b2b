#include "debug_log.h"
#include "instance_client.h"
#include "instance_log.h"
#include "instance_server.h"
#include "resident_window.h"
#include "start_up.h"
#include "tray_icon.h"
#include "wake_lock_log.h"

#include <QApplication>
#include <QCommandLineParser>

#include <chrono>
#include <cstdio>
#include <memory>

#ifdef LUMORA_BENCH_PROBE
#include "app_probe.h"
#endif

using namespace std::chrono_literals;

namespace {

// Runs the start-up steps, then opens the window and settles in the notification area; ends
// the application if the window cannot open.
QCoro::Task<> start(std::unique_ptr<LumoraApp> &root, bool hidden, bool &showAsked) {
#ifdef LUMORA_BENCH_PROBE
    auto started = startLumora(AppProbe::wakeLock());
#else
    auto started = startLumora();
#endif
    root = co_await started;
    // Without a notification area a hidden Lumora could not be found again.
    const bool stayHidden = hidden && !showAsked && TrayIcon::available();
    if (!root->run(stayHidden ? LumoraApp::Start::hidden : LumoraApp::Start::shown)) {
        QCoreApplication::exit(1);
        co_return;
    }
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
    std::fprintf(stderr, "Lumora is already running but did not show its window: %s\n",
                 qPrintable(reason));
    return 1;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    setUpLumoraProcess();
    debug_log::setSink([](std::string_view line) {
        qCDebug(wakeLockLog).noquote() << QString::fromUtf8(line.data(), qsizetype(line.size()));
    });

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Keeps this computer awake."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption hiddenOption(
        QStringLiteral("hidden"), QStringLiteral("Start in the notification area, windowless."));
    parser.addOption(hiddenOption);
    parser.process(app);

    // One Lumora per user: a second start hands over to the first and ends.
    InstanceServer instance(InstanceAddress::forThisUser());
    switch (instance.claim()) {
    case InstanceServer::Claim::heldElsewhere:
        return showRunningInstance(instance.address());
    case InstanceServer::Claim::failed:
        qCWarning(instanceLog).noquote()
            << "running without the channel to later starts:" << instance.errorString();
        break;
    case InstanceServer::Claim::claimed:
        break;
    }

    std::unique_ptr<LumoraApp> root;
    bool showAsked = false;
    instance.setHandler([&root, &showAsked](const instance_message::Request &request) {
        if (request.command != QLatin1String(instance_message::showCommand))
            return instance_message::Reply::failure(
                QStringLiteral("unknown command \"%1\"").arg(request.command));
        // A request that comes while Lumora is still starting is kept for the window.
        if (root && root->residentWindow())
            root->residentWindow()->showWindow();
        else
            showAsked = true;
        return instance_message::Reply::success();
    });

    auto started = start(root, parser.isSet(hiddenOption), showAsked);

    return app.exec();
}
