#pragma once

#include "tamsel_package_info.h"

#include <QObject>
#include <QUrl>
#include <QtQmlIntegration>

// Stands in for the package-info query and the URL launcher while a footer test runs.
class FooterPlatform : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The last URI handed to the launcher, percent-encoded.
    Q_PROPERTY(QString launched READ launched NOTIFY launchedChanged)
    // How many times the query has answered.
    Q_PROPERTY(int answers READ answers NOTIFY answered)

public:
    explicit FooterPlatform(QObject *parent = nullptr);
    ~FooterPlatform() override;

    // The query answers these texts after `delay` milliseconds.
    Q_INVOKABLE void answerVersion(const QString &version, const QString &buildNumber,
                                   int delay = 0);
    // Makes the named theme mode current at once, without blending.
    Q_INVOKABLE void useMode(const QString &mode);
    // The launcher records the URI and answers `opened`.
    Q_INVOKABLE void launcherAnswers(bool opened);

    [[nodiscard]] QString launched() const { return m_launched.toString(QUrl::FullyEncoded); }
    [[nodiscard]] int answers() const { return m_answers; }

signals:
    void launchedChanged();
    void answered();

private:
    QCoro::Task<std::optional<TamselPackageInfo>> answerAfter(TamselPackageInfo info, int delay);

    QUrl m_launched;
    int m_answers = 0;
};
