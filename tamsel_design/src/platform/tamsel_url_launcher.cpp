#include "tamsel_url_launcher.h"

#include <QCoro/QCoroTimer>
#include <QDesktopServices>

#include <chrono>
#include <utility>

namespace {

TamselUrlLauncher::Launcher &replacement() {
    static TamselUrlLauncher::Launcher launcher;
    return launcher;
}

} // namespace

QCoro::Task<bool> TamselUrlLauncher::launch(QUrl url) {
    co_await QCoro::sleepFor(std::chrono::milliseconds{0});
    if (const Launcher &launcher = replacement())
        co_return launcher(url);
    co_return QDesktopServices::openUrl(url);
}

void TamselUrlLauncher::setLauncher(Launcher launcher) { replacement() = std::move(launcher); }
