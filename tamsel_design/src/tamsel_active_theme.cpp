#include "tamsel_active_theme.h"

#include "tamsel_theme_service.h"
#include "tamsel_themes.h"

#include <QJSEngine>

namespace {

QColor mix(const QColor &from, const QColor &to, double progress) {
    const auto channel = [progress](float a, float b) { return a + (b - a) * float(progress); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

using Colors = TamselActiveTheme::Colors;
constexpr QColor Colors::*colorMembers[] = {&Colors::pageBackground,
                                            &Colors::primary,
                                            &Colors::onPrimary,
                                            &Colors::surface,
                                            &Colors::onSurface,
                                            &Colors::onSurfaceVariant,
                                            &Colors::outline,
                                            &Colors::divider,
                                            &Colors::secondaryContainer,
                                            &Colors::onSecondaryContainer};

} // namespace

TamselActiveTheme *TamselActiveTheme::instance() {
    static auto *const active = new TamselActiveTheme;
    return active;
}

TamselActiveTheme *TamselActiveTheme::create(QQmlEngine *, QJSEngine *) {
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

TamselActiveTheme::TamselActiveTheme() {
    m_blend.setStartValue(0.0);
    m_blend.setEndValue(1.0);
    m_blend.setDuration(200);
    connect(&m_blend, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { blendTo(value.toDouble()); });
    connect(&m_blend, &QVariantAnimation::finished, this, [this] { blendTo(1.0); });

    auto *const service = TamselThemeService::instance();
    const auto themeOfMode = [service] {
        return TamselThemes::instance()->forMode(service->mode());
    };
    m_theme = themeOfMode();
    m_shown = m_to = colorsOf(*m_theme);
    connect(service, &TamselThemeService::modeChanged, this,
            [this, themeOfMode] { follow(themeOfMode()); });
}

void TamselActiveTheme::setBlendDuration(int milliseconds) {
    if (milliseconds == m_blend.duration())
        return;
    m_blend.setDuration(milliseconds);
    emit themeChanged();
}

TamselActiveTheme::Colors TamselActiveTheme::colorsOf(const TamselTheme &theme) {
    return {theme.pageBackground(),
            theme.primary(),
            theme.onPrimary(),
            theme.surface(),
            theme.onSurface(),
            theme.onSurfaceVariant(),
            theme.outline(),
            theme.dividerColor(),
            theme.secondaryContainer(),
            theme.onSecondaryContainer()};
}

void TamselActiveTheme::follow(TamselTheme *theme) {
    if (theme == m_theme)
        return;
    m_theme = theme;
    m_blend.stop();
    m_from = m_shown;
    m_to = colorsOf(*theme);
    emit themeChanged();
    if (m_blend.duration() <= 0) {
        blendTo(1.0);
        return;
    }
    m_blend.start();
}

void TamselActiveTheme::blendTo(double progress) {
    for (QColor Colors::*const member : colorMembers)
        m_shown.*member = mix(m_from.*member, m_to.*member, progress);
    if (progress >= 1.0)
        m_shown = m_to;
    emit colorsChanged();
}
