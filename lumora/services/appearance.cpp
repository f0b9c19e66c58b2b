#include "appearance.h"

#include "tamsel_theme_service.h"

#include <QPointer>

Appearance::Appearance(TamselThemeService *themes, DesktopColourScheme *desktop, QObject *parent)
    : QObject(parent), m_themes(themes), m_desktop(desktop) {
    connect(m_desktop, &DesktopColourScheme::changed, this, [this] {
        if (m_following)
            follow();
    });
    connect(m_themes, &TamselThemeService::modeChanged, this, &Appearance::changed);
}

QCoro::Task<> Appearance::init() {
    auto obtain = TamselPreferenceStore::obtainFor(this);
    auto prefs = co_await obtain;
    // Null when this object was destroyed meanwhile.
    if (!prefs)
        co_return;
    m_prefs = std::move(prefs);
    m_following = m_prefs->readBool(QString::fromLatin1(followSystemKey)).value_or(false);
    if (m_following) {
        QPointer guard(this);
        auto asked = m_desktop->start();
        co_await asked;
        // Another choice may have come meanwhile.
        if (!guard || !m_following)
            co_return;
        follow();
    }
    emit changed();
}

Appearance::Choice Appearance::choice() const {
    if (m_following)
        return Choice::system;
    switch (m_themes->mode()) {
    case TamselThemeMode::light:
        return Choice::light;
    case TamselThemeMode::dark:
        return Choice::dark;
    case TamselThemeMode::classic:
        return Choice::classic;
    case TamselThemeMode::highContrast:
        return Choice::highContrast;
    }
    return Choice::dark;
}

QCoro::Task<> Appearance::choose(Choice choice) {
    QPointer guard(this);
    const bool following = choice == Choice::system;
    if (following != m_following && m_prefs) {
        auto write = m_prefs->writeBool(QString::fromLatin1(followSystemKey), following);
        co_await write;
        if (!guard)
            co_return;
    }
    m_following = following;
    if (following) {
        auto asked = m_desktop->start();
        co_await asked;
        if (!guard)
            co_return;
        follow();
        emit changed();
        co_return;
    }
    const auto mode = choice == Choice::light          ? TamselThemeMode::light
                      : choice == Choice::classic      ? TamselThemeMode::classic
                      : choice == Choice::highContrast ? TamselThemeMode::highContrast
                                                       : TamselThemeMode::dark;
    emit changed();
    auto chosen = m_themes->setMode(mode);
    co_await chosen;
}

QString Appearance::label(Choice choice) {
    switch (choice) {
    case Choice::system:
        return QStringLiteral("Follow the system");
    case Choice::light:
        return QStringLiteral("Light");
    case Choice::dark:
        return QStringLiteral("Dark");
    case Choice::classic:
        return QStringLiteral("Classic");
    case Choice::highContrast:
        return QStringLiteral("High contrast");
    }
    return {};
}

void Appearance::follow() {
    m_themes->showMode(m_desktop->preference() == DesktopColourScheme::Preference::light
                           ? TamselThemeMode::light
                           : TamselThemeMode::dark);
}
