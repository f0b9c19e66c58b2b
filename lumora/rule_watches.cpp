#include "rule_watches.h"

#include "battery_watch.h"
#include "desktop_entry_icons.h"
#include "full_screen_watch.h"
#include "keep_awake_controller.h"
#include "keep_awake_rules.h"
#include "process_table.h"
#include "program_run_watch.h"

#include <QCoro/QCoroFuture>

void watchRules(KeepAwakeRules &rules, KeepAwakeController &controller) {
    auto *const programs = new ProgramRunWatch(&rules);
    auto *const fullScreen = new FullScreenWatch(&rules);
#ifdef LUMORA_DBUS_WAKE_LOCK
    auto *const battery = new BatteryWatch(QDBusConnection::systemBus(), &rules);
#else
    auto *const battery = new BatteryWatch(&rules);
#endif
    const auto follow = [&rules, programs, fullScreen, battery] {
        programs->setRules(rules.programs());
        fullScreen->setEnabled(rules.fullScreen());
        battery->setLimits(rules.batteryFloor(), rules.onlyPluggedIn());
    };
    QObject::connect(&rules, &KeepAwakeRules::changed, programs, follow);
    follow();
    rules.followApplies(fullScreen, battery);
    rules.setProgramLister([]() -> QCoro::Task<QStringList> {
        auto names = ProcessTable::runningProgramNames();
        co_return co_await names;
    });
    rules.setIconFinder([](QStringList programs) -> QCoro::Task<QHash<QString, QString>> {
        auto icons = DesktopEntryIcons::findLater(std::move(programs));
        co_return co_await icons;
    });
    // Programs first: a running program names the reason before a full-screen window does.
    controller.addWatch(programs);
    controller.addWatch(fullScreen);
    controller.addWatch(battery);
}
