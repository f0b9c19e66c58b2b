#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

// The texts of the rules' card and the tray's list of rules.
class RulesCardText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // A battery limit's chip: "Never" for 0, "20 %" for 20.
    Q_INVOKABLE static QString batteryFloorLabel(int percent);
    // A program's rule in a list: its name, with " (screen on too)" where it keeps the screen on.
    [[nodiscard]] static QString programEntry(const QString &name, bool keepDisplayOn);
};
