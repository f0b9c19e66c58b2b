#include "wall_clock.h"

#include <QList>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace wall_clock {

namespace {

// The moments at which `zone`'s clock shows `date` and `time`: none inside a gap, two in a
// repeated hour. Each offset the zone uses around that day is tried: a moment counts where the
// zone really has that offset.
QList<QDateTime> momentsShowing(const QDate &date, QTime time, const QTimeZone &zone) {
    const QDateTime wall(date, time, Qt::UTC);
    QList<int> offsets;
    for (const qint64 hours : {-36, 0, 36}) {
        const int offset = zone.offsetFromUtc(wall.addSecs(hours * 3600));
        if (!offsets.contains(offset))
            offsets.append(offset);
    }
    QList<QDateTime> moments;
    for (const int offset : offsets) {
        const QDateTime moment = wall.addSecs(-offset);
        if (zone.offsetFromUtc(moment) == offset)
            moments.append(moment);
    }
    if (moments.isEmpty()) {
        // Skipped: the clock jumps over `time` at the transition between the moments the two
        // offsets would give (the larger offset gives the earlier one).
        const auto [smallest, largest] = std::minmax_element(offsets.cbegin(), offsets.cend());
        const QTimeZone::OffsetData jump = zone.nextTransition(wall.addSecs(-*largest));
        if (jump.atUtc.isValid() && jump.atUtc <= wall.addSecs(-*smallest))
            moments.append(jump.atUtc);
    }
    std::sort(moments.begin(), moments.end());
    return moments;
}

} // namespace

QDateTime next(QTime time, const QDateTime &now) {
    const QTimeZone zone = now.timeZone();
    const QDate today = now.toTimeZone(zone).date();
    // A day later always has the time once more; the day before may still have it ahead, in a
    // zone behind the one it is read in.
    for (const qint64 days : {-1, 0, 1, 2}) {
        for (const QDateTime &moment : momentsShowing(today.addDays(days), time, zone)) {
            if (moment > now)
                return moment.toTimeZone(zone);
        }
    }
    return {};
}

std::optional<QDateTime> readIso(QStringView text) {
    static const QRegularExpression iso(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2})"
                       "(?::([0-9]{2})(?:\\.([0-9]{1,3}))?)?"
                       "(?:(Z)|([+-])([0-9]{2}):?([0-9]{2}))")));
    const QRegularExpressionMatch match = iso.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QString fraction = match.captured(7);
    const QTime time(number(4), number(5), number(6), fraction.leftJustified(3, u'0').toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (match.hasCaptured(8))
        return QDateTime(date, time, Qt::UTC);
    const int hours = number(10);
    const int minutes = number(11);
    if (minutes > 59 || hours * 60 + minutes > 14 * 60)
        return std::nullopt;
    const int sign = match.capturedView(9) == u"-" ? -1 : 1;
    return QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
}

} // namespace wall_clock
