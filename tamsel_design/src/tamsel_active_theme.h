#pragma once

#include "tamsel_theme.h"

#include <QColor>
#include <QObject>
#include <QVariantAnimation>
#include <QtQmlIntegration>

class QQmlEngine;
class QJSEngine;

// The theme of the current mode as it is drawn: when the mode changes, the colours below blend
// from the old theme's into the new one's over `blendDuration`. Everything else is taken from
// `theme` at once.
class TamselActiveTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(TamselTheme *theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY colorsChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(int blendDuration READ blendDuration WRITE setBlendDuration NOTIFY themeChanged)

public:
    struct Colors {
        QColor pageBackground, primary, onPrimary, surface, onSurface, onSurfaceVariant, outline,
            divider, secondaryContainer, onSecondaryContainer;
    };

    [[nodiscard]] static TamselActiveTheme *instance();
    [[nodiscard]] static TamselActiveTheme *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] TamselTheme *theme() const { return m_theme; }
    [[nodiscard]] QColor pageBackground() const { return m_shown.pageBackground; }
    [[nodiscard]] QColor primary() const { return m_shown.primary; }
    [[nodiscard]] QColor onPrimary() const { return m_shown.onPrimary; }
    [[nodiscard]] QColor surface() const { return m_shown.surface; }
    [[nodiscard]] QColor onSurface() const { return m_shown.onSurface; }
    [[nodiscard]] QColor onSurfaceVariant() const { return m_shown.onSurfaceVariant; }
    [[nodiscard]] QColor outline() const { return m_shown.outline; }
    [[nodiscard]] QColor divider() const { return m_shown.divider; }
    [[nodiscard]] QColor secondaryContainer() const { return m_shown.secondaryContainer; }
    [[nodiscard]] QColor onSecondaryContainer() const { return m_shown.onSecondaryContainer; }
    [[nodiscard]] int blendDuration() const { return m_blend.duration(); }
    void setBlendDuration(int milliseconds);

    [[nodiscard]] static Colors colorsOf(const TamselTheme &theme);

signals:
    void themeChanged();
    void colorsChanged();

private:
    TamselActiveTheme();
    void follow(TamselTheme *theme);
    void blendTo(double progress);

    TamselTheme *m_theme = nullptr;
    Colors m_from;
    Colors m_to;
    Colors m_shown;
    QVariantAnimation m_blend;
};
