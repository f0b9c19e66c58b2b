#include "footer_platform.h"

#include "tamsel_active_theme.h"
#include "tamsel_package_info.h"
#include "tamsel_theme_service.h"
#include "tamsel_url_launcher.h"

#include <QCoro/QCoroTimer>

#include <chrono>

FooterPlatform::FooterPlatform(QObject *parent) : QObject(parent) {}

FooterPlatform::~FooterPlatform() {
    TamselPackageInfo::setQuery({});
    TamselUrlLauncher::setLauncher({});
}

void FooterPlatform::answerVersion(const QString &version, const QString &buildNumber, int delay) {
    TamselPackageInfo::setQuery([this, info = TamselPackageInfo{version, buildNumber}, delay] {
        return answerAfter(info, delay);
    });
}

QCoro::Task<std::optional<TamselPackageInfo>> FooterPlatform::answerAfter(TamselPackageInfo info,
                                                                          int delay) {
    auto wait = QCoro::sleepFor(std::chrono::milliseconds{delay});
    co_await wait;
    ++m_answers;
    emit answered();
    co_return info;
}

void FooterPlatform::useMode(const QString &mode) {
    TamselActiveTheme::instance()->setBlendDuration(0);
    TamselThemeService::instance()->setMode(TamselThemeMode::fromPrefs(mode));
}

void FooterPlatform::launcherAnswers(bool opened) {
    TamselUrlLauncher::setLauncher([this, opened](const QUrl &url) {
        m_launched = url;
        emit launchedChanged();
        return opened;
    });
}
