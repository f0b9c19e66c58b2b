#pragma once

#include "desktop_notices.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <chrono>
#include <functional>
#include <optional>

class Appearance;
class KeepAwakeController;
class KeepAwakeRules;

// Lumora's icon in the notification area and its menu, both drawn from the controller: the
// picture and the tooltip show the state, the menu turns the lock on and off and sets the same
// choices as the window. Needs a QApplication (the menu is a widget).
//
// The icon is made whatever the desktop offers when Lumora starts. Qt makes it an item for a
// StatusNotifierItem host where one is registered at that moment, and otherwise (on X11) an icon
// that docks in every XEmbed tray that comes, such as a panel started after Lumora; which of the
// two it is, Qt 6.4 decides once for the process. Notices go through the desktop's notification
// daemon.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    enum class Picture { normal, awake, awakeWithDisplay };
    // Answers whether the desktop has a notification area now.
    using Availability = std::function<bool()>;

    // `appearance` may be null: the menu then has no "Appearance". `availability` is asked each
    // time it matters; by default Qt's answer.
    explicit TrayIcon(KeepAwakeController *controller, Appearance *appearance = nullptr,
                      Availability availability = &TrayIcon::available, QObject *parent = nullptr);
    // With `rules` (may be null), the menu has "Rules": the rules listed, and "Pause rules".
    TrayIcon(KeepAwakeController *controller, Appearance *appearance, KeepAwakeRules *rules,
             Availability availability = &TrayIcon::available, QObject *parent = nullptr);

    // Whether the desktop has a notification area to show the icon in now, as Qt sees it.
    [[nodiscard]] static bool available();
    // Whether the icon can be seen now: a notification area is there to show it.
    [[nodiscard]] bool inNotificationArea() const { return m_availability(); }

    [[nodiscard]] static Picture pictureFor(bool active, bool keepDisplayOn);
    [[nodiscard]] static QIcon icon(Picture picture);
    // "Lumora — Keeping awake · releases in 1h 59m": the state, and while a countdown runs the
    // time left in whole minutes, so that it changes at most once a minute; for a hold until a
    // time, "· releases at 18:30, in 1h 59m". While a rule holds the lock, `ruleReason` says
    // what holds it instead: "Lumora — Keeping awake while NAME runs".
    [[nodiscard]] static QString toolTip(bool active,
                                         std::optional<std::chrono::microseconds> remaining,
                                         const std::optional<QDateTime> &releaseAt = {},
                                         const QString &ruleReason = {});

    void show();
    // A notice from Lumora, through the desktop's notification daemon where one runs.
    void showMessage(const QString &text);

    [[nodiscard]] Picture picture() const { return m_picture; }
    [[nodiscard]] QString toolTip() const { return m_icon.toolTip(); }
    [[nodiscard]] QMenu *menu() { return &m_menu; }

signals:
    // A left click on the icon.
    void activated();
    void showRequested();
    void quitRequested();

private:
    void refresh();
    void refreshAppearance();
    void addRulesMenu();
    // Lists the rules again below "Pause rules".
    void refreshRules();

    KeepAwakeController *m_controller;
    Appearance *m_appearance;
    Availability m_availability;
    QAction *m_toggle = nullptr;
    QAction *m_keepDisplayOn = nullptr;
    QAction *m_signInStart = nullptr;
    QPointer<KeepAwakeRules> m_rules;
    QAction *m_pauseRules = nullptr;
    QMenu m_rulesMenu;
    Picture m_picture = Picture::normal;
    QMenu m_menu;
    QMenu m_durationMenu;
    QActionGroup m_durations{nullptr};
    QMenu m_appearanceMenu;
    QActionGroup m_appearances{nullptr};
    DesktopNotices m_notices;
    // Last, so that it goes first and never outlives its menu.
    QSystemTrayIcon m_icon;
};
