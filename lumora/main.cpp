#include "build_info.h"
#include "debug_log.h"
#include "start_up.h"
#include "tamsel_package_info.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickStyle>

#include <memory>

#ifdef LUMORA_BENCH_PROBE
#include "app_probe.h"
#endif

namespace {

// Runs the start-up steps, then opens the window; ends the application if it cannot open.
QCoro::Task<> start(std::unique_ptr<LumoraApp> &root) {
#ifdef LUMORA_BENCH_PROBE
    root = co_await startLumora(AppProbe::wakeLock());
#else
    root = co_await startLumora();
#endif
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
    QCoreApplication::setOrganizationName(QStringLiteral("Tamsel App Development"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumora"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    TamselPackageInfo::registerRunning({QString::fromLatin1(BuildInfo::version),
                                        QString::fromLatin1(BuildInfo::buildNumber)});
    debug_log::setSink([](std::string_view line) {
        qDebug().noquote() << QString::fromUtf8(line.data(), qsizetype(line.size()));
    });

    std::unique_ptr<LumoraApp> root;
    auto started = start(root);

    return app.exec();
}
