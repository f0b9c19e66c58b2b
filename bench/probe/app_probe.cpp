#include "app_probe.h"

#include "bench_probe.h"
#include "lumora_app.h"
#include "resident_window.h"

#include <QQuickWindow>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

// The countdown starts once, from its full length, when the lock is taken.
QCoro::Task<> startCounting(KeepAwakeController *controller) {
    auto chosen = controller->setDuration(KeepAwakeDuration::minutes30);
    co_await chosen;
    if (!controller->isActive())
        controller->toggle();
}

} // namespace

KeepAwakeService AppProbe::wakeLock() {
    auto inForce = std::make_shared<std::uint32_t>(KeepAwakeService::esContinuous);
    return KeepAwakeService([inForce](std::uint32_t flags) {
        const std::uint32_t previous = *inForce;
        *inForce = flags;
        const bool held = (flags & KeepAwakeService::esSystemRequired) != 0;
        if (held != ((previous & KeepAwakeService::esSystemRequired) != 0))
            BenchProbe::report("lock", held ? 1 : 0);
        return previous;
    });
}

void AppProbe::attach(LumoraApp &app) {
    KeepAwakeController *controller = app.controller();
    // It outlives the window, which goes when it is hidden; started hidden, there is none, and
    // no frame to report.
    auto *probe = new BenchProbe(app.window(), controller);

    ResidentWindow *resident = app.residentWindow();
    QObject::connect(probe, &BenchProbe::command, controller,
                     [controller, resident, probe](const QByteArray &line) {
                         if (line == "count")
                             startCounting(controller);
                         else if (line == "toggle")
                             controller->toggle();
                         else if (line == "hide")
                             resident->hideWindow();
                         else if (line == "show") {
                             resident->showWindow();
                             probe->watch(resident->window());
                         }
                     });

    auto shown = std::make_shared<std::optional<std::chrono::microseconds>>();
    QObject::connect(controller, &KeepAwakeController::changed, probe, [controller, shown] {
        const auto remaining = controller->remaining();
        if (remaining && remaining != *shown)
            BenchProbe::report(
                "tick", std::chrono::duration_cast<std::chrono::seconds>(*remaining).count());
        *shown = remaining;
    });
}
