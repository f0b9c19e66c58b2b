#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQmlIntegration>

class QTimer;

// What the about footer knows beyond its inputs: the running version and build number, loaded
// once when the footer is created, and the support link. Answers that arrive after the footer
// (and with it this object) is gone change nothing.
class TamselAboutFooterState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString productName MEMBER m_productName NOTIFY changed)
    Q_PROPERTY(QString supportEmail MEMBER m_supportEmail NOTIFY changed)
    Q_PROPERTY(QString companyName MEMBER m_companyName NOTIFY changed)
    // How long the version query may take, in milliseconds.
    Q_PROPERTY(int versionTimeout MEMBER m_versionTimeout NOTIFY changed)
    // "Version 1.4.2  •  Build 37", or empty while the version is unknown.
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
    Q_PROPERTY(QString rightsLine READ rightsLine NOTIFY changed)

public:
    explicit TamselAboutFooterState(QObject *parent = nullptr);

    [[nodiscard]] QString versionText() const;
    // "© <this year> <company>. All rights reserved.", with the local year of the moment.
    [[nodiscard]] QString rightsLine() const;

    // The mailto URI for the support address, its subject form-encoded from the product name.
    [[nodiscard]] static QString supportUri(const QString &supportEmail,
                                            const QString &productName);

    // Asks for the version once; an answer later than versionTimeout is ignored.
    Q_INVOKABLE void loadVersion();
    // Opens the e-mail program on the support address; emailClientUnavailable when none took it.
    Q_INVOKABLE void emailSupport();

signals:
    void changed();
    void emailClientUnavailable();

private:
    QString m_productName;
    QString m_supportEmail;
    QString m_companyName;
    int m_versionTimeout = 3000;
    QString m_version;
    QString m_buildNumber;
    bool m_loadStarted = false;
    bool m_loadSettled = false;
    // Stopped by the answer, so that an idle window has no timer left to wake it.
    QTimer m_versionTimer;
};
