#include "tamsel_about_footer_state.h"

#include "tamsel_package_info.h"
#include "tamsel_url_launcher.h"

#include <QDate>
#include <QTimer>
#include <QUrl>

TamselAboutFooterState::TamselAboutFooterState(QObject *parent) : QObject(parent) {}

QString TamselAboutFooterState::versionText() const {
    if (m_version.isEmpty())
        return {};
    if (m_buildNumber.isEmpty())
        return QStringLiteral("Version ") + m_version;
    return QStringLiteral("Version ") + m_version + QStringLiteral(u"  \u2022  Build ") +
           m_buildNumber;
}

QString TamselAboutFooterState::rightsLine() const {
    return QStringLiteral(u"\u00a9 ") + QString::number(QDate::currentDate().year()) +
           QLatin1Char(' ') + m_companyName + QStringLiteral(". All rights reserved.");
}

QString TamselAboutFooterState::supportUri(const QString &supportEmail,
                                           const QString &productName) {
    // Form encoding: the unreserved characters stay, a space becomes "+", every other UTF-8 byte
    // is escaped (a "+" of the text too, so that it does not read as a space).
    const QString subject = productName + QStringLiteral(u" \u2014 Support");
    const QByteArray encoded = QUrl::toPercentEncoding(subject, " ").replace(' ', '+');
    return QStringLiteral("mailto:") + supportEmail + QStringLiteral("?subject=") +
           QString::fromLatin1(encoded);
}

void TamselAboutFooterState::loadVersion() {
    if (m_loadStarted)
        return;
    m_loadStarted = true;

    // Failure or time-out: the version stays unknown, for good.
    m_versionTimer.setSingleShot(true);
    m_versionTimer.callOnTimeout(this, [this] { m_loadSettled = true; });
    m_versionTimer.start(m_versionTimeout);
    QCoro::connect(TamselPackageInfo::query(), this,
                   [this](const std::optional<TamselPackageInfo> &info) {
                       if (m_loadSettled)
                           return;
                       m_loadSettled = true;
                       m_versionTimer.stop();
                       if (!info)
                           return;
                       m_version = info->version;
                       m_buildNumber = info->buildNumber;
                       emit changed();
                   });
}

void TamselAboutFooterState::emailSupport() {
    const QUrl uri(supportUri(m_supportEmail, m_productName), QUrl::StrictMode);
    QCoro::connect(TamselUrlLauncher::launch(uri), this, [this](bool opened) {
        if (!opened)
            emit emailClientUnavailable();
    });
}
