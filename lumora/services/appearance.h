#pragma once

#include "desktop_colour_scheme.h"
#include "tamsel_preference_store.h"
#include "tamsel_theme_mode.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

class TamselThemeService;

// The user's choice of colours: one of the four themes, stored by the theme service as ever, or
// the desktop's own light or dark, followed while Lumora runs. Following is stored under a key
// of its own and never touches the stored theme, which comes back when a theme is chosen again.
// Where the desktop prefers nothing, the dark theme applies.
class Appearance : public QObject {
    Q_OBJECT

public:
    enum class Choice { system, light, dark, classic, highContrast };

    static constexpr auto followSystemKey = "followSystemTheme";
    static constexpr Choice choices[] = {Choice::system, Choice::light, Choice::dark,
                                         Choice::classic, Choice::highContrast};

    Appearance(TamselThemeService *themes, DesktopColourScheme *desktop, QObject *parent = nullptr);

    // Reads whether to follow the desktop and, if so, follows it from now on.
    QCoro::Task<> init();
    [[nodiscard]] Choice choice() const;
    // Chooses and stores.
    QCoro::Task<> choose(Choice choice);

    [[nodiscard]] static QString label(Choice choice);

signals:
    void changed();

private:
    void follow();

    TamselThemeService *m_themes;
    DesktopColourScheme *m_desktop;
    std::unique_ptr<TamselPreferenceStore> m_prefs;
    bool m_following = false;
};
