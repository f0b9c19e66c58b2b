#pragma once

#include "tamsel_preference_store.h"
#include "tamsel_theme_mode.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQmlIntegration>

#include <memory>

class QQmlEngine;
class QJSEngine;

// The process-wide holder of the current theme mode. The mode starts as light, is restored from
// the preference store by init() and is stored again by every setMode(). modeChanged is emitted
// synchronously, and only when the mode really changes.
class TamselThemeService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(TamselThemeMode::Value mode READ mode NOTIFY modeChanged)

public:
    // The application and its QML use instance(); tests make their own.
    explicit TamselThemeService(QObject *parent) : QObject(parent) {}

    static constexpr auto prefsKey = "tamsel_theme_mode";

    [[nodiscard]] static TamselThemeService *instance();
    [[nodiscard]] static TamselThemeService *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] TamselThemeMode::Value mode() const { return m_mode; }

    // Obtains the store and makes the stored mode, if any, the current one.
    QCoro::Task<> init();
    // Changes the mode at once, then stores it once init() has obtained the store.
    QCoro::Task<> setMode(TamselThemeMode::Value mode);
    // Changes the mode at once and stores nothing: for a mode that follows something else, such
    // as the desktop's preference, while the stored one keeps its meaning.
    void showMode(TamselThemeMode::Value mode) { assignMode(mode); }

signals:
    void modeChanged();

private:
    void assignMode(TamselThemeMode::Value mode);

    TamselThemeMode::Value m_mode = TamselThemeMode::light;
    std::unique_ptr<TamselPreferenceStore> m_prefs;
};
