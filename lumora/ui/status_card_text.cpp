#include "status_card_text.h"

#include "status_wording.h"
#include "system_wording.h"

#include <QLocale>

#include <algorithm>

using namespace std::chrono;

QString StatusCardText::formatRemainingMinutes(microseconds remaining) {
    const auto minutes = ceil<std::chrono::minutes>(remaining).count();
    if (minutes >= 60)
        return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
    return QStringLiteral("%1m").arg(std::max<qint64>(minutes, 1));
}

QString StatusCardText::releaseMoment(const QDateTime &moment, const QDateTime &now) {
    const QLocale system = QLocale::system();
    const QDateTime local = moment.toLocalTime();
    return local.date() == now.toLocalTime().date()
               ? system.toString(local.time(), QLocale::ShortFormat)
               : system.toString(local, QLocale::ShortFormat);
}

QString StatusCardText::pendingTitle(bool turningOn) {
    return StatusWording::pendingTitle(turningOn);
}

QString StatusCardText::title(bool active) {
    return StatusWording::title(active);
}

QString StatusCardText::description(bool active, bool keepDisplayOn, bool displayHeld) {
    if (!active)
        return SystemWording().idle();
    if (keepDisplayOn && !displayHeld)
        return QStringLiteral("Keeping awake; this desktop cannot keep the screen on.");
    return keepDisplayOn ? QStringLiteral("Sleep and screen blanking are both suppressed.")
                         : QStringLiteral("Sleep is suppressed; the screen may still switch off.");
}

QString StatusCardText::buttonLabel(bool active) {
    return active ? QStringLiteral("Turn off") : QStringLiteral("Turn on");
}

QString StatusCardText::ruleLine(const QString &reason, const QString &rule, bool rulesPaused,
                                 bool ruleEnded, const QString &heldBack) {
    if (reason == QLatin1String("rule"))
        return StatusWording::ruleReason(rule, false, ruleEnded);
    if (reason == QLatin1String("fullScreen"))
        return StatusWording::ruleReason(rule, true);
    if (reason.isEmpty() && rulesPaused)
        return StatusWording::rulesPaused(rule, rule.isEmpty());
    if (reason.isEmpty() && !heldBack.isEmpty())
        return StatusWording::heldBack(rule, heldBack);
    return {};
}

QString StatusCardText::countdown(const QVariant &remainingMicroseconds, const QVariant &whilePid,
                                  const QVariant &releaseAt) {
    const bool counting = remainingMicroseconds.isValid() && !remainingMicroseconds.isNull();
    const QString left =
        counting ? StatusWording::formatRemaining(microseconds(remainingMicroseconds.toLongLong()))
                 : QString();
    const bool watching = whilePid.isValid() && !whilePid.isNull();
    const QString watched =
        watching ? QStringLiteral("Releases when process %1 ends").arg(whilePid.toLongLong())
                 : QString();
    if (releaseAt.isValid() && !releaseAt.isNull() && counting) {
        const QString atTime = releaseMoment(releaseAt.toDateTime(), QDateTime::currentDateTime()) +
                               QStringLiteral(" (in ") + left + u')';
        return watching ? watched + QStringLiteral(" or at ") + atTime
                        : QStringLiteral("Releases at ") + atTime;
    }
    if (!watching)
        return counting ? QStringLiteral("Releases in ") + left : QString();
    return counting ? watched + QStringLiteral(" or in ") + left : watched;
}
