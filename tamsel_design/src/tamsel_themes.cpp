#include "tamsel_themes.h"

#include <QJSEngine>

TamselThemes *TamselThemes::instance() {
    static auto *const themes = new TamselThemes;
    return themes;
}

TamselThemes *TamselThemes::create(QQmlEngine *, QJSEngine *) {
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

TamselTheme *TamselThemes::forMode(TamselThemeMode::Value mode) {
    const auto index = static_cast<std::size_t>(mode);
    if (index >= m_themes.size())
        return nullptr;
    if (!m_themes[index]) {
        m_themes[index] = new TamselTheme(mode, this);
        QJSEngine::setObjectOwnership(m_themes[index], QJSEngine::CppOwnership);
    }
    return m_themes[index];
}
