#include "start_up.h"

#include "tamsel_theme_service.h"

#include <utility>

QCoro::Task<std::unique_ptr<LumoraApp>> startLumora(KeepAwakeService service,
                                                    UpdateService *updates) {
    // The update service checks in the background from here on; start-up never waits for it.
    updates->init();

    auto *const themes = TamselThemeService::instance();
    co_await themes->init();

    auto controller = std::make_unique<KeepAwakeController>(std::move(service));
    co_await controller->init();

    if (!controller->themeInitialised()) {
        co_await themes->setMode(TamselThemeMode::dark);
        co_await controller->markThemeInitialised();
    }

    co_return std::make_unique<LumoraApp>(std::move(controller));
}
