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
    const QByteArray subject = (productName + QStringLiteral(u" \u2014 Support")).toUtf8();
    QByteArray encoded;
    for (const char c : subject) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved)
            encoded += c;
        else if (byte == ' ')
            encoded += '+';
        else
            encoded += '%' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
    }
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
