/*
 * Prepares the process and its look, then builds the application root. The first three functions
 * work on process-wide Qt state and belong before the first window. startLumora is a coroutine
 * that settles one part after another, awaiting each, because later parts use earlier ones: the
 * controller decides whether the theme service switches to dark, and the rules are tied to a
 * controller that has finished init(). The finished parts are then moved into one LumoraApp, which
 * owns them.
 */
#include "start_up.h"

#include "appearance.h"
#include "clock_watch.h"
#include "command_runner.h"
#include "desktop_colour_scheme.h"
#include "execution_state_lock.h"
#include "rule_watches.h"
#ifdef LUMORA_WAYLAND_IDLE_INHIBIT
#include "wayland_idle_inhibit.h"
#endif

#include "build_info.h"
#include "tamsel_package_info.h"
#include "tamsel_preference_store.h"
#include "tamsel_theme_service.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>

#include <utility>

void setUpLumoraProcess() {
    setUpCommandLineProcess();
    QCoreApplication::setOrganizationName(QString::fromLatin1(TamselPreferenceStore::organisation));
    QCoreApplication::setApplicationName(QString::fromLatin1(TamselPreferenceStore::application));
    // Qt Quick Controls takes its style once, so this has to come before any QML that imports the
    // controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    TamselPackageInfo::registerRunning(
        {QString::fromLatin1(BuildInfo::version), QString::fromLatin1(BuildInfo::buildNumber)});
}

void chooseDefaultRenderer() {
    // A variable that is set but empty counts as unset. One non-empty name is enough to leave the
    // choice to Qt.
    for (const char *const named : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"}) {
        if (!qEnvironmentVariableIsEmpty(named))
            return;
    }
    // Qt Quick reads this when it sets up the scene graph, so a call after that has no effect.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void nameTheScreenFont() {
    QFont font = QGuiApplication::font();
    const QString family = QFontInfo(font).family();
    // With no family found, or the same name on both sides, setting the font would change nothing
    // useful.
    if (family.isEmpty() || family == font.family())
        return;
    font.setFamily(family);
    QGuiApplication::setFont(font);
}

QCoro::Task<std::unique_ptr<LumoraApp>> startLumora(KeepAwakeService service,
                                                    UpdateService *updates) {
    return startLumora(std::make_unique<ExecutionStateLock>(std::move(service)), updates);
}

QCoro::Task<std::unique_ptr<LumoraApp>> startLumora(std::unique_ptr<WakeLock> lock,
                                                    UpdateService *updates) {
    // The update service checks in the background from here on; start-up never waits for it.
    if (updates)
        updates->init();

    auto *const themes = TamselThemeService::instance();
    auto themesReady = themes->init();
    co_await themesReady;

#ifdef LUMORA_WAYLAND_IDLE_INHIBIT
    // On Wayland, Lumora's window keeps the display on where nothing on the bus can.
    lock->setWindowDisplayHold(WaylandIdleInhibit::create());
#endif
    auto controller = std::make_unique<KeepAwakeController>(std::move(lock));
    auto *const clock = new ClockWatch();
    // The controller owns the clock watch from here, so both ends of the connection below go
    // together.
    clock->setParent(controller.get());
    QObject::connect(clock, &ClockWatch::jumped, controller.get(),
                     &KeepAwakeController::checkClock);
    auto controllerReady = controller->init();
    co_await controllerReady;

    // The mark is stored only after dark is set. If the process ends between the two, the next
    // start selects dark again instead of skipping it.
    if (!controller->themeInitialised()) {
        auto darkChosen = themes->setMode(TamselThemeMode::dark);
        co_await darkChosen;
        auto marked = controller->markThemeInitialised();
        co_await marked;
    }

    // The desktop's light or dark, where the user follows it, before the window opens.
    auto *const desktop = new DesktopColourScheme();
    auto appearance = std::make_unique<Appearance>(themes, desktop);
    desktop->setParent(appearance.get());
    auto appearanceReady = appearance->init();
    co_await appearanceReady;

    auto rules = std::make_unique<KeepAwakeRules>();
    auto rulesReady = rules->init();
    co_await rulesReady;
    // Ties the two objects together by reference. Moving the unique_ptrs below leaves both objects
    // at the same addresses.
    watchRules(*rules, *controller);

    co_return std::make_unique<LumoraApp>(std::move(controller), std::move(appearance),
                                          std::move(rules));
}
