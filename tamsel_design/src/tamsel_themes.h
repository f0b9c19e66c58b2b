#pragma once

#include "tamsel_theme.h"
#include "tamsel_theme_mode.h"

#include <QObject>
#include <QtQmlIntegration>

#include <array>

class QQmlEngine;
class QJSEngine;

// Gives the theme of each mode. Each theme is built on first request and the same object is
// handed out afterwards.
class TamselThemes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    [[nodiscard]] static TamselThemes *instance();
    [[nodiscard]] static TamselThemes *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE TamselTheme *forMode(TamselThemeMode::Value mode);

private:
    TamselThemes() = default;

    std::array<TamselTheme *, 4> m_themes{};
};
