#pragma once

#include "update_service.h"

#include <QObject>
#include <QtQmlIntegration>

class QQmlEngine;
class QJSEngine;

// What the update prompts watch and call: the application's one update service. The prompts
// reach it through here because QML builds its own object for a singleton type that can be
// default-constructed, and that object is never started.
class UpdatePrompts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(UpdateService *service READ service CONSTANT)

public:
    [[nodiscard]] static UpdatePrompts *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] static UpdateService *service();

private:
    explicit UpdatePrompts(QObject *parent);
};
