#pragma once

#include <QObject>
#include <QtQmlIntegration>

// What the last check that reached a decision found.
namespace UpdateStatus {
Q_NAMESPACE
QML_ELEMENT

enum Value {
    // No newer release is known.
    upToDate,
    // A newer Windows release is available.
    windowsUpdate,
};
Q_ENUM_NS(Value)

} // namespace UpdateStatus
