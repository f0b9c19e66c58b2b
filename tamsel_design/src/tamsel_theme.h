#pragma once

#include "tamsel_theme_mode.h"

#include <QObject>
#include <QtQmlIntegration>

// The theme of one mode, as the application's QML reads it. For now it carries only the
// brightness, which selects the Material style's light or dark palette.
class TamselTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Themes come from TamselThemes.forMode")
    Q_PROPERTY(bool dark READ dark CONSTANT)

public:
    explicit TamselTheme(TamselThemeMode::Value mode, QObject *parent = nullptr);

    [[nodiscard]] bool dark() const { return m_dark; }

private:
    bool m_dark;
};
