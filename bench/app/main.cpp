// Lumora's window as the benchmark measures it: the application library started as the shipped
// program starts it, with the probe attached and a wake lock that holds nothing.
//
//   lumora_bench_app [--hidden]
#include "app_probe.h"
#include "application_start.h"
#include "execution_state_lock.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    ApplicationStart::choosePlatformOptions();
    QApplication app(argc, argv);
    ApplicationStart::setUpWindowProcess();
    ApplicationStart lumora(
        [] { return std::make_unique<ExecutionStateLock>(AppProbe::wakeLock()); });
    lumora.whenStarted(AppProbe::attach);
    return lumora.exec(app.arguments().contains(QStringLiteral("--hidden")));
}
