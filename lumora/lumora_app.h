#pragma once

#include "keep_awake_controller.h"

#include <QQmlApplicationEngine>

#include <memory>

// The root of the application: it holds the one keep-awake controller for the life of the
// process and shows the window that draws from it.
class LumoraApp {
public:
    static constexpr auto rootUrl = "qrc:/Lumora/ui/LumoraApp.qml";

    explicit LumoraApp(std::unique_ptr<KeepAwakeController> controller);

    // Opens the window. Answers false when it could not be created.
    bool run();

    [[nodiscard]] KeepAwakeController *controller() const { return m_controller.get(); }
    [[nodiscard]] QQmlApplicationEngine &engine() { return m_engine; }

private:
    std::unique_ptr<KeepAwakeController> m_controller;
    QQmlApplicationEngine m_engine;
};
