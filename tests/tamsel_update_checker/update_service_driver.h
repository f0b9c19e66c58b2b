#pragma once

#include <QObject>
#include <QVariant>
#include <QtQmlIntegration>

// Sets the values of the application's update service from QML tests, as its checks and
// downloads would.
class UpdateServiceDriver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A newer Windows release found, or none.
    Q_INVOKABLE void setUpdateAvailable(bool available);
    Q_INVOKABLE void setForced(bool forced);
    // A number, or undefined for none.
    Q_INVOKABLE void setDownloadProgress(const QVariant &progress);
    // A text, or undefined for none.
    Q_INVOKABLE void setErrorMessage(const QVariant &message);
    Q_INVOKABLE void setIsTestBuild(bool isTestBuild);
    // Every value back to where it is at start.
    Q_INVOKABLE void reset();

    // How many objects below parent, at any depth, carry this name.
    Q_INVOKABLE static int countNamed(QObject *parent, const QString &objectName);
};
