#pragma once

#include "tamsel_theme_mode.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <QtQmlIntegration>

// One of the four colour themes: its colour roles and brightness, its styling generation and
// the settings of the standard components. Every value is concrete: a setting the theme does not
// choose holds the Material default for its brightness and generation.
class TamselTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Themes come from TamselThemes")

    Q_PROPERTY(TamselThemeMode::Value mode MEMBER m_mode CONSTANT)
    Q_PROPERTY(bool dark MEMBER m_dark CONSTANT)
    // True for the legacy (Material 2) look, false for the current (Material 3) one.
    Q_PROPERTY(bool legacy MEMBER m_legacy CONSTANT)
    // Every colour role by its Material name.
    Q_PROPERTY(QVariantMap colors READ colors CONSTANT)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor legacyPrimary MEMBER m_legacyPrimary CONSTANT)
    Q_PROPERTY(QColor pageBackground READ pageBackground CONSTANT)

    Q_PROPERTY(QColor appBarBackground MEMBER m_appBarBackground CONSTANT)
    Q_PROPERTY(QColor appBarForeground MEMBER m_appBarForeground CONSTANT)
    Q_PROPERTY(double appBarElevation MEMBER m_appBarElevation CONSTANT)
    Q_PROPERTY(double cardElevation MEMBER m_cardElevation CONSTANT)
    Q_PROPERTY(double cardRadius MEMBER m_cardRadius CONSTANT)
    Q_PROPERTY(QColor cardOutlineColor MEMBER m_cardOutlineColor CONSTANT)
    Q_PROPERTY(double cardOutlineWidth MEMBER m_cardOutlineWidth CONSTANT)
    Q_PROPERTY(QColor dividerColor READ dividerColor CONSTANT)
    Q_PROPERTY(double dividerThickness MEMBER m_dividerThickness CONSTANT)
    Q_PROPERTY(QColor inputLabelColor MEMBER m_inputLabelColor CONSTANT)
    Q_PROPERTY(int inputLabelWeight MEMBER m_inputLabelWeight CONSTANT)
    Q_PROPERTY(QColor inputOutlineColor MEMBER m_inputOutlineColor CONSTANT)
    Q_PROPERTY(double inputOutlineWidth MEMBER m_inputOutlineWidth CONSTANT)
    Q_PROPERTY(double inputOutlineWidthEnabled MEMBER m_inputOutlineWidthEnabled CONSTANT)
    Q_PROPERTY(double inputOutlineWidthFocused MEMBER m_inputOutlineWidthFocused CONSTANT)
    Q_PROPERTY(double inputRadius MEMBER m_inputRadius CONSTANT)
    Q_PROPERTY(QColor elevatedButtonBackground MEMBER m_elevatedButtonBackground CONSTANT)
    Q_PROPERTY(QColor elevatedButtonForeground MEMBER m_elevatedButtonForeground CONSTANT)
    Q_PROPERTY(double elevatedButtonRadius MEMBER m_elevatedButtonRadius CONSTANT)
    Q_PROPERTY(QColor elevatedButtonOutlineColor MEMBER m_elevatedButtonOutlineColor CONSTANT)
    Q_PROPERTY(double elevatedButtonOutlineWidth MEMBER m_elevatedButtonOutlineWidth CONSTANT)
    Q_PROPERTY(double elevatedButtonLabelSize MEMBER m_elevatedButtonLabelSize CONSTANT)
    Q_PROPERTY(int elevatedButtonLabelWeight MEMBER m_elevatedButtonLabelWeight CONSTANT)
    Q_PROPERTY(QColor textButtonForeground MEMBER m_textButtonForeground CONSTANT)
    Q_PROPERTY(double textButtonLabelSize MEMBER m_textButtonLabelSize CONSTANT)
    Q_PROPERTY(int textButtonLabelWeight MEMBER m_textButtonLabelWeight CONSTANT)
    Q_PROPERTY(QColor fabBackground MEMBER m_fabBackground CONSTANT)
    Q_PROPERTY(QColor fabForeground MEMBER m_fabForeground CONSTANT)
    Q_PROPERTY(QColor iconColor MEMBER m_iconColor CONSTANT)
    Q_PROPERTY(QColor titleLargeColor MEMBER m_titleLargeColor CONSTANT)
    Q_PROPERTY(int titleLargeWeight MEMBER m_titleLargeWeight CONSTANT)
    Q_PROPERTY(QColor titleMediumColor MEMBER m_titleMediumColor CONSTANT)
    Q_PROPERTY(int titleMediumWeight MEMBER m_titleMediumWeight CONSTANT)
    Q_PROPERTY(QColor bodyLargeColor MEMBER m_bodyLargeColor CONSTANT)
    Q_PROPERTY(double bodyLargeSize MEMBER m_bodyLargeSize CONSTANT)
    Q_PROPERTY(QColor bodyMediumColor MEMBER m_bodyMediumColor CONSTANT)
    Q_PROPERTY(double bodyMediumSize MEMBER m_bodyMediumSize CONSTANT)

public:
    // The seed of the light and dark themes' colour schemes: a deep navy blue.
    static constexpr quint32 seed = 0xFF001A4D;

    explicit TamselTheme(TamselThemeMode::Value mode, QObject *parent = nullptr);

    [[nodiscard]] bool dark() const { return m_dark; }
    [[nodiscard]] bool legacy() const { return m_legacy; }
    // The colour of a role by its Material name; invalid for a name that is no role.
    Q_INVOKABLE QColor color(const QString &role) const { return m_roles.value(role); }
    [[nodiscard]] QVariantMap colors() const;
    [[nodiscard]] QColor primary() const { return color(QStringLiteral("primary")); }
    [[nodiscard]] QColor onPrimary() const { return color(QStringLiteral("onPrimary")); }
    [[nodiscard]] QColor surface() const { return color(QStringLiteral("surface")); }
    [[nodiscard]] QColor onSurface() const { return color(QStringLiteral("onSurface")); }
    [[nodiscard]] QColor onSurfaceVariant() const {
        return color(QStringLiteral("onSurfaceVariant"));
    }
    [[nodiscard]] QColor outline() const { return color(QStringLiteral("outline")); }
    [[nodiscard]] QColor secondaryContainer() const {
        return color(QStringLiteral("secondaryContainer"));
    }
    [[nodiscard]] QColor onSecondaryContainer() const {
        return color(QStringLiteral("onSecondaryContainer"));
    }
    [[nodiscard]] QColor pageBackground() const { return m_pageBackground; }
    [[nodiscard]] QColor dividerColor() const { return m_dividerColor; }

private:
    void useCurrentDefaults();
    void useLegacyDefaults();
    void applyClassic();
    void applyHighContrast();

    TamselThemeMode::Value m_mode;
    bool m_dark = false;
    bool m_legacy = false;
    QHash<QString, QColor> m_roles;
    QColor m_legacyPrimary;
    QColor m_pageBackground;
    QColor m_appBarBackground;
    QColor m_appBarForeground;
    double m_appBarElevation = 0;
    double m_cardElevation = 0;
    double m_cardRadius = 0;
    QColor m_cardOutlineColor;
    double m_cardOutlineWidth = 0;
    QColor m_dividerColor;
    double m_dividerThickness = 1;
    QColor m_inputLabelColor;
    int m_inputLabelWeight = 400;
    QColor m_inputOutlineColor;
    double m_inputOutlineWidth = 1;
    double m_inputOutlineWidthEnabled = 1;
    double m_inputOutlineWidthFocused = 2;
    double m_inputRadius = 4;
    QColor m_elevatedButtonBackground;
    QColor m_elevatedButtonForeground;
    double m_elevatedButtonRadius = 0;
    QColor m_elevatedButtonOutlineColor;
    double m_elevatedButtonOutlineWidth = 0;
    double m_elevatedButtonLabelSize = 14;
    int m_elevatedButtonLabelWeight = 500;
    QColor m_textButtonForeground;
    double m_textButtonLabelSize = 14;
    int m_textButtonLabelWeight = 500;
    QColor m_fabBackground;
    QColor m_fabForeground;
    QColor m_iconColor;
    QColor m_titleLargeColor;
    int m_titleLargeWeight = 400;
    QColor m_titleMediumColor;
    int m_titleMediumWeight = 500;
    QColor m_bodyLargeColor;
    double m_bodyLargeSize = 16;
    QColor m_bodyMediumColor;
    double m_bodyMediumSize = 14;
};
