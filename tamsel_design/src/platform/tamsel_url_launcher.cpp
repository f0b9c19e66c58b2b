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
    auto nextTurn = QCoro::sleepFor(std::chrono::milliseconds{0});
    co_await nextTurn;
    if (const Launcher &launcher = replacement())
        co_return launcher(url);
    co_return QDesktopServices::openUrl(url);
}

void TamselUrlLauncher::setLauncher(Launcher launcher) {
    replacement() = std::move(launcher);
}
