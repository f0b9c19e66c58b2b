#include "status_card_text.h"

#include "status_wording.h"
#include "system_wording.h"

#include <algorithm>

using namespace std::chrono;

QString StatusCardText::formatRemainingMinutes(microseconds remaining) {
    const auto minutes = ceil<std::chrono::minutes>(remaining).count();
    if (minutes >= 60)
        return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
    return QStringLiteral("%1m").arg(std::max<qint64>(minutes, 1));
}

QString StatusCardText::title(bool active) {
    return StatusWording::title(active);
}

QString StatusCardText::description(bool active, bool keepDisplayOn) {
    if (!active)
        return SystemWording().idle();
    return keepDisplayOn ? QStringLiteral("Sleep and screen blanking are both suppressed.")
                         : QStringLiteral("Sleep is suppressed; the screen may still switch off.");
}

QString StatusCardText::buttonLabel(bool active) {
    return active ? QStringLiteral("Turn off") : QStringLiteral("Turn on");
}

QString StatusCardText::countdown(const QVariant &remainingMicroseconds, const QVariant &whilePid) {
    const bool counting = remainingMicroseconds.isValid() && !remainingMicroseconds.isNull();
    const QString left =
        counting ? StatusWording::formatRemaining(microseconds(remainingMicroseconds.toLongLong()))
                 : QString();
    if (!whilePid.isValid() || whilePid.isNull())
        return counting ? QStringLiteral("Releases in ") + left : QString();
    const QString watched =
        QStringLiteral("Releases when process %1 ends").arg(whilePid.toLongLong());
    return counting ? watched + QStringLiteral(" or in ") + left : watched;
}
