#include "update_prompts.h"

#include <QJSEngine>

UpdatePrompts::UpdatePrompts(QObject *parent) : QObject(parent) {}

UpdatePrompts *UpdatePrompts::create(QQmlEngine *, QJSEngine *) {
    QJSEngine::setObjectOwnership(service(), QJSEngine::CppOwnership);
    return new UpdatePrompts(nullptr);
}

UpdateService *UpdatePrompts::service() { return UpdateService::instance(); }
