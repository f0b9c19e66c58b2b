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

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Appearance;
class KeepAwakeController;
class StatusNotifierItem;
class KeepAwakeRules;

// Lumora's icon in the notification area and its menu, both drawn from the controller: the
// picture and the tooltip show the state, the menu turns the lock on and off and sets the same
// choices as the window. Needs a QApplication (the menu is a widget).
//
// The icon follows the desktop's notification area as it comes and goes. Qt makes its icon an
// item for a StatusNotifierItem host where a StatusNotifierWatcher is on the session bus when
// Lumora starts, and otherwise (on X11) an icon that docks in every XEmbed tray that comes; Qt 6.4
// decides which once for the process. Where Qt's icon is not such an item, a StatusNotifierItem
// of Lumora's own (status_notifier_item.h) is shown whenever a watcher is on the bus, such as a
// panel started after Lumora that shows only those items; while the watcher has it, Qt's icon is
// hidden, so that one icon shows, and it comes back when the watcher goes. Both draw the same
// picture and tooltip from here, and both open the same menu. Notices go through the desktop's
// notification daemon.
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
    ~TrayIcon() override;
    // With `rules` (may be null), the menu has "Rules": the rules listed, and "Pause rules".
    TrayIcon(KeepAwakeController *controller, Appearance *appearance, KeepAwakeRules *rules,
             Availability availability = &TrayIcon::available, QObject *parent = nullptr);

    // Whether the desktop has a notification area to show the icon in now, as Qt sees it.
    [[nodiscard]] static bool available();
    // Whether the icon can be seen now: a notification area is there to show it, or a panel's
    // watcher has taken Lumora's own item in.
    [[nodiscard]] bool inNotificationArea() const;

    [[nodiscard]] static Picture pictureFor(bool active, bool keepDisplayOn);
    [[nodiscard]] static QIcon icon(Picture picture);
    // The same, made once per tray icon: every QIcon made anew renders and caches its pixmaps
    // anew, and Qt's pixmap cache would fill with the copies of each change.
    [[nodiscard]] const QIcon &iconOf(Picture picture);
    // "Lumora — Keeping awake · releases in 1h 59m": the state, and while a countdown runs the
    // time left in whole minutes, so that it changes at most once a minute; for a hold until a
    // time, "· releases at 18:30, in 1h 59m". `ruleReason`, where given, says it instead: what
    // holds the lock for a rule ("Lumora — Keeping awake while NAME runs"), or that the rules
    // wait ("Lumora — Normal power policy, rules paused until NAME ends").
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
    void followWatcher();
#ifdef Q_OS_LINUX
    // Whether Qt's own icon can show on this window system.
    [[nodiscard]] static bool canShowQtIcon();
#endif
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
    std::array<QIcon, 3> m_icons;
    QMenu m_menu;
    QMenu m_durationMenu;
    QActionGroup m_durations{nullptr};
    QMenu m_appearanceMenu;
    QActionGroup m_appearances{nullptr};
    DesktopNotices m_notices;
    bool m_shown = false;
    // Both after the menu, so that they go first and never outlive it.
    QSystemTrayIcon m_icon;
#ifdef Q_OS_LINUX
    std::unique_ptr<StatusNotifierItem> m_item;
#endif
};
