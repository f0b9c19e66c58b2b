#pragma once

#include "appearance.h"
#include "keep_awake_controller.h"
#include "keep_awake_rules.h"

#include <QQmlApplicationEngine>

#include <memory>

class QQuickWindow;
class ResidentWindow;
class TrayIcon;

// The root of the application: it holds the one keep-awake controller for the life of the
// process and the window that draws from it, and, once Lumora stays resident, its icon in the
// notification area.
class LumoraApp {
public:
    static constexpr auto rootUrl = "qrc:/Lumora/ui/LumoraApp.qml";

    enum class Start { shown, hidden };

    // `appearance` may be null: the menu then offers no choice of colours; `rules` may be
    // null: nothing keeps the computer awake by itself.
    explicit LumoraApp(std::unique_ptr<KeepAwakeController> controller,
                       std::unique_ptr<Appearance> appearance = nullptr,
                       std::unique_ptr<KeepAwakeRules> rules = nullptr);
    ~LumoraApp();

    // Creates the window and shows it; hidden, it makes none until it is to be shown. Answers
    // false when the window could not be created.
    bool run(Start start = Start::shown);
    // Puts Lumora's icon in the notification area, now or once a panel comes, so that the window
    // can close to it while one is there. Needs a QApplication, after run().
    void stayResident();

    [[nodiscard]] KeepAwakeController *controller() const { return m_controller.get(); }
    [[nodiscard]] KeepAwakeRules *rules() const { return m_rules.get(); }
    [[nodiscard]] QQmlApplicationEngine &engine() { return m_engine; }
    // The window while there is one.
    [[nodiscard]] QQuickWindow *window() const;
    // Null until stayResident().
    [[nodiscard]] ResidentWindow *residentWindow() const { return m_resident.get(); }
    // Null until stayResident().
    [[nodiscard]] TrayIcon *trayIcon() const { return m_tray.get(); }

private:
    // A new window from the QML, not shown yet; null if it cannot be made.
    QQuickWindow *makeWindow();

    // The rules' watches live in the rules; the controller follows them while both are there.
    std::unique_ptr<KeepAwakeRules> m_rules;
    std::unique_ptr<KeepAwakeController> m_controller;
    std::unique_ptr<Appearance> m_appearance;
    QQmlApplicationEngine m_engine;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<ResidentWindow> m_resident;
};
