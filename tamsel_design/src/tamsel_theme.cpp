#include "tamsel_theme.h"

#include "tamsel_dynamic_scheme.h"

namespace {

// Qt's Material style (the legacy generation) has no colour scheme; these are its own light
// palette's colours, named by the roles they play.
constexpr QRgb legacyIndigo = 0xFF3F51B5;
constexpr QRgb legacyText = 0xDE000000;
constexpr QRgb legacySecondaryText = 0x89000000;
constexpr QRgb legacyDivider = 0x1F000000;
constexpr QRgb legacyIcon = 0x8A000000;

// The baseline scheme of the current generation, which a theme's missing roles fall back to.
constexpr quint32 baselineSeed = 0xFF6750A4;

QHash<QString, QColor> schemeRoles(quint32 seed, bool dark) {
    QHash<QString, QColor> roles;
    const TamselDynamicScheme scheme = TamselDynamicScheme::tonalSpot(seed, dark);
    for (int index = 0; index < TamselDynamicScheme::roleCount; ++index) {
        const auto role = TamselDynamicScheme::Role(index);
        const std::string_view name = TamselDynamicScheme::roleName(role);
        roles.insert(QString::fromLatin1(name.data(), qsizetype(name.size())),
                     QColor::fromRgba(scheme.color(role)));
    }
    return roles;
}

} // namespace

TamselTheme::TamselTheme(TamselThemeMode::Value mode, QObject *parent)
    : QObject(parent), m_mode(mode) {
    switch (mode) {
    case TamselThemeMode::light:
    case TamselThemeMode::dark:
        m_dark = mode == TamselThemeMode::dark;
        m_roles = schemeRoles(seed, m_dark);
        useCurrentDefaults();
        break;
    case TamselThemeMode::classic:
        applyClassic();
        break;
    case TamselThemeMode::highContrast:
        applyHighContrast();
        break;
    }
}

QVariantMap TamselTheme::colors() const {
    QVariantMap map;
    for (auto it = m_roles.cbegin(); it != m_roles.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// The Material 3 component defaults, read from the colour roles.
void TamselTheme::useCurrentDefaults() {
    m_legacy = false;
    const auto role = [this](const char *name) { return color(QString::fromLatin1(name)); };
    m_legacyPrimary = role("primary");
    m_pageBackground = role("surface");
    m_appBarBackground = role("surface");
    m_appBarForeground = role("onSurface");
    m_appBarElevation = 0;
    m_cardElevation = 1;
    m_cardRadius = 12;
    m_cardOutlineColor = Qt::transparent;
    m_cardOutlineWidth = 0;
    m_dividerColor = role("outlineVariant");
    m_dividerThickness = 1;
    m_inputLabelColor = role("onSurfaceVariant");
    m_inputLabelWeight = 400;
    m_inputOutlineColor = role("outline");
    m_inputOutlineWidth = 1;
    m_inputOutlineWidthEnabled = 1;
    m_inputOutlineWidthFocused = 2;
    m_inputRadius = 4;
    m_elevatedButtonBackground = role("surfaceContainerLow");
    m_elevatedButtonForeground = role("primary");
    m_elevatedButtonRadius = 20;
    m_elevatedButtonOutlineColor = Qt::transparent;
    m_elevatedButtonOutlineWidth = 0;
    m_elevatedButtonLabelSize = 14;
    m_elevatedButtonLabelWeight = 500;
    m_textButtonForeground = role("primary");
    m_textButtonLabelSize = 14;
    m_textButtonLabelWeight = 500;
    m_fabBackground = role("primaryContainer");
    m_fabForeground = role("onPrimaryContainer");
    m_iconColor = role("onSurfaceVariant");
    m_titleLargeColor = role("onSurface");
    m_titleLargeWeight = 400;
    m_titleMediumColor = role("onSurface");
    m_titleMediumWeight = 500;
    m_bodyLargeColor = role("onSurface");
    m_bodyLargeSize = 16;
    m_bodyMediumColor = role("onSurface");
    m_bodyMediumSize = 14;
}

// The Material 2 component defaults of a light theme, as Qt's Material style draws them.
void TamselTheme::useLegacyDefaults() {
    m_legacy = true;
    m_dark = false;
    m_roles = {
        {QStringLiteral("primary"), QColor::fromRgba(legacyIndigo)},
        {QStringLiteral("onPrimary"), Qt::white},
        {QStringLiteral("secondaryContainer"), QColor::fromRgba(0xFFE0E0E0)},
        {QStringLiteral("onSecondaryContainer"), QColor::fromRgba(legacyText)},
        {QStringLiteral("surface"), Qt::white},
        {QStringLiteral("onSurface"), QColor::fromRgba(legacyText)},
        {QStringLiteral("onSurfaceVariant"), QColor::fromRgba(legacySecondaryText)},
        {QStringLiteral("outline"), QColor::fromRgba(legacySecondaryText)},
        {QStringLiteral("error"), QColor::fromRgba(0xFFF44336)},
        {QStringLiteral("onError"), Qt::white},
    };
    m_legacyPrimary = QColor::fromRgba(legacyIndigo);
    m_pageBackground = QColor::fromRgba(0xFFFAFAFA);
    m_appBarBackground = m_legacyPrimary;
    m_appBarForeground = Qt::white;
    m_appBarElevation = 4;
    m_cardElevation = 1;
    m_cardRadius = 4;
    m_cardOutlineColor = Qt::transparent;
    m_cardOutlineWidth = 0;
    m_dividerColor = QColor::fromRgba(legacyDivider);
    m_dividerThickness = 1;
    m_inputLabelColor = QColor::fromRgba(legacySecondaryText);
    m_inputLabelWeight = 400;
    m_inputOutlineColor = QColor::fromRgba(0x61000000);
    m_inputOutlineWidth = 1;
    m_inputOutlineWidthEnabled = 1;
    m_inputOutlineWidthFocused = 2;
    m_inputRadius = 4;
    m_elevatedButtonBackground = m_legacyPrimary;
    m_elevatedButtonForeground = Qt::white;
    m_elevatedButtonRadius = 4;
    m_elevatedButtonOutlineColor = Qt::transparent;
    m_elevatedButtonOutlineWidth = 0;
    m_elevatedButtonLabelSize = 14;
    m_elevatedButtonLabelWeight = 500;
    m_textButtonForeground = m_legacyPrimary;
    m_textButtonLabelSize = 14;
    m_textButtonLabelWeight = 500;
    m_fabBackground = QColor::fromRgba(0xFFE91E63);
    m_fabForeground = Qt::white;
    m_iconColor = QColor::fromRgba(legacyIcon);
    m_titleLargeColor = QColor::fromRgba(legacyText);
    m_titleLargeWeight = 500;
    m_titleMediumColor = QColor::fromRgba(legacyText);
    m_titleMediumWeight = 400;
    m_bodyLargeColor = QColor::fromRgba(legacyText);
    m_bodyLargeSize = 16;
    m_bodyMediumColor = QColor::fromRgba(legacyText);
    m_bodyMediumSize = 14;
}

void TamselTheme::applyClassic() {
    useLegacyDefaults();
    const QColor navy = QColor::fromRgba(seed);
    m_legacyPrimary = navy;
    m_pageBackground = QColor::fromRgba(0xFFF5F5F5);
    m_appBarBackground = navy;
    m_appBarForeground = Qt::white;
    m_appBarElevation = 4;
    m_cardElevation = 2;
    m_cardRadius = 4;
    m_elevatedButtonBackground = navy;
    m_elevatedButtonForeground = Qt::white;
    m_elevatedButtonRadius = 4;
    m_fabBackground = navy;
    m_fabForeground = Qt::white;
    m_inputOutlineColor = Qt::black;
    m_inputOutlineWidth = 1;
    m_inputOutlineWidthEnabled = 1;
    m_inputOutlineWidthFocused = 1;
    m_inputRadius = 4;
}

void TamselTheme::applyHighContrast() {
    m_dark = false;
    m_roles = schemeRoles(baselineSeed, false);
    const QHash<QString, QRgb> given = {
        {QStringLiteral("primary"), 0xFF000000},
        {QStringLiteral("onPrimary"), 0xFFFFFFFF},
        {QStringLiteral("primaryContainer"), 0xFF000000},
        {QStringLiteral("onPrimaryContainer"), 0xFFFFFFFF},
        {QStringLiteral("secondary"), 0xFF000000},
        {QStringLiteral("onSecondary"), 0xFFFFFFFF},
        {QStringLiteral("secondaryContainer"), 0xFFE0E0E0},
        {QStringLiteral("onSecondaryContainer"), 0xFF000000},
        {QStringLiteral("tertiary"), 0xFF000000},
        {QStringLiteral("onTertiary"), 0xFFFFFFFF},
        {QStringLiteral("tertiaryContainer"), 0xFFE0E0E0},
        {QStringLiteral("onTertiaryContainer"), 0xFF000000},
        {QStringLiteral("error"), 0xFFB71C1C},
        {QStringLiteral("onError"), 0xFFFFFFFF},
        {QStringLiteral("surface"), 0xFFFFFFFF},
        {QStringLiteral("onSurface"), 0xFF000000},
        {QStringLiteral("outline"), 0xFF000000},
        {QStringLiteral("outlineVariant"), 0xFF424242},
        {QStringLiteral("inverseSurface"), 0xFF000000},
        {QStringLiteral("onInverseSurface"), 0xFFFFFFFF},
        {QStringLiteral("inverseOnSurface"), 0xFFFFFFFF},
        {QStringLiteral("inversePrimary"), 0xFFFFFFFF},
    };
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        m_roles.insert(it.key(), QColor::fromRgba(it.value()));
    // The scheme gives no onSurfaceVariant of its own, so it reads as onSurface.
    m_roles.insert(QStringLiteral("onSurfaceVariant"), QColor::fromRgba(0xFF000000));
    useCurrentDefaults();

    const QColor black = Qt::black;
    const QColor white = Qt::white;
    m_pageBackground = white;
    m_appBarBackground = black;
    m_appBarForeground = white;
    m_appBarElevation = 0;
    m_cardElevation = 0;
    m_cardRadius = 4;
    m_cardOutlineColor = black;
    m_cardOutlineWidth = 1.5;
    m_dividerColor = black;
    m_dividerThickness = 1;
    m_inputLabelColor = black;
    m_inputLabelWeight = 700;
    m_inputOutlineColor = black;
    m_inputOutlineWidth = 2;
    m_inputOutlineWidthEnabled = 2;
    m_inputOutlineWidthFocused = 3;
    m_inputRadius = 4;
    m_elevatedButtonBackground = black;
    m_elevatedButtonForeground = white;
    m_elevatedButtonRadius = 4;
    m_elevatedButtonOutlineColor = black;
    m_elevatedButtonOutlineWidth = 2;
    m_elevatedButtonLabelSize = 15;
    m_elevatedButtonLabelWeight = 700;
    m_textButtonForeground = black;
    m_textButtonLabelSize = 15;
    m_textButtonLabelWeight = 700;
    m_fabBackground = black;
    m_fabForeground = white;
    m_iconColor = black;
    m_titleLargeColor = black;
    m_titleLargeWeight = 700;
    m_titleMediumColor = black;
    m_titleMediumWeight = 600;
    m_bodyLargeColor = black;
    m_bodyLargeSize = 16;
    m_bodyMediumColor = black;
    m_bodyMediumSize = 14;
}
