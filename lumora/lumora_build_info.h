#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

// The build's settings, for QML.
class LumoraBuildInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static QString version();
    [[nodiscard]] static QString buildNumber();
    [[nodiscard]] static QString supportEmail();
};
