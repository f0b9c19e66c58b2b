#pragma once

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <chrono>
#include <optional>

class Appearance;
class KeepAwakeController;

// Lumora's icon in the notification area and its menu, both drawn from the controller: the
// picture and the tooltip show the state, the menu turns the lock on and off and sets the same
// choices as the window. Needs a QApplication (the menu is a widget).
class TrayIcon : public QObject {
    Q_OBJECT

public:
    enum class Picture { normal, awake, awakeWithDisplay };

    // `appearance` may be null: the menu then has no "Appearance".
    explicit TrayIcon(KeepAwakeController *controller, Appearance *appearance = nullptr,
                      QObject *parent = nullptr);

    // Whether the desktop has a notification area to show the icon in, as Qt sees it.
    [[nodiscard]] static bool available();

    [[nodiscard]] static Picture pictureFor(bool active, bool keepDisplayOn);
    [[nodiscard]] static QIcon icon(Picture picture);
    // "Lumora — Keeping awake · releases in 1h 59m": the state, and while a countdown runs the
    // time left in whole minutes, so that it changes at most once a minute; for a hold until a
    // time, "· releases at 18:30, in 1h 59m".
    [[nodiscard]] static QString toolTip(bool active,
                                         std::optional<std::chrono::microseconds> remaining,
                                         const std::optional<QDateTime> &releaseAt = {});

    void show();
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

    KeepAwakeController *m_controller;
    Appearance *m_appearance;
    QAction *m_toggle = nullptr;
    QAction *m_keepDisplayOn = nullptr;
    QAction *m_signInStart = nullptr;
    Picture m_picture = Picture::normal;
    QMenu m_menu;
    QMenu m_durationMenu;
    QActionGroup m_durations{nullptr};
    QMenu m_appearanceMenu;
    QActionGroup m_appearances{nullptr};
    // Last, so that it goes first and never outlives its menu.
    QSystemTrayIcon m_icon;
};
