#include "tamsel_theme_service.h"

#include <QJSEngine>

TamselThemeService *TamselThemeService::instance() {
    static auto *const service = new TamselThemeService(nullptr);
    return service;
}

TamselThemeService *TamselThemeService::create(QQmlEngine *, QJSEngine *) {
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QCoro::Task<> TamselThemeService::init() {
    auto obtain = TamselPreferenceStore::obtain();
    m_prefs = co_await obtain;
    if (const auto stored = m_prefs->readText(QString::fromLatin1(prefsKey)))
        assignMode(TamselThemeMode::fromPrefs(*stored));
}

QCoro::Task<> TamselThemeService::setMode(TamselThemeMode::Value mode) {
    assignMode(mode);
    if (!m_prefs)
        co_return;
    auto write =
        m_prefs->writeText(QString::fromLatin1(prefsKey), TamselThemeMode::prefsValue(mode));
    co_await write;
}

void TamselThemeService::assignMode(TamselThemeMode::Value mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}
