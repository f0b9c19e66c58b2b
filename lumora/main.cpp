#include "debug_log.h"
#include "start_up.h"
#include "wake_lock_log.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

#ifdef LUMORA_BENCH_PROBE
#include "app_probe.h"
#endif

namespace {

// Runs the start-up steps, then opens the window; ends the application if it cannot open.
QCoro::Task<> start(std::unique_ptr<LumoraApp> &root) {
#ifdef LUMORA_BENCH_PROBE
    auto started = startLumora(AppProbe::wakeLock());
#else
    auto started = startLumora();
#endif
    root = co_await started;
    if (!root->run()) {
        QCoreApplication::exit(1);
        co_return;
    }
#ifdef LUMORA_BENCH_PROBE
    AppProbe::attach(*root);
#endif
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    setUpLumoraProcess();
    debug_log::setSink([](std::string_view line) {
        qCDebug(wakeLockLog).noquote() << QString::fromUtf8(line.data(), qsizetype(line.size()));
    });

    std::unique_ptr<LumoraApp> root;
    auto started = start(root);

    return app.exec();
}
