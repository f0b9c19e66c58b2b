#pragma once

#include <QDateTime>
#include <QStringView>
#include <QTime>

#include <optional>

// Moments as people write them: a time on the clock of a time zone, and an ISO 8601 date and
// time with its offset.
namespace wall_clock {

// The first moment after `now` at which the clock of `now`'s time zone shows `time`, in that
// zone. A time the clocks skip that day (the hour lost when they go forward) means the first
// moment after the gap; a time they show twice (the hour repeated when they go back) means the
// first of the two still ahead.
[[nodiscard]] QDateTime next(QTime time, const QDateTime &now);

// "2026-12-17T18:30Z", "2026-12-17T18:30:00+01:00", "…T18:30:00.250-0330": a date, "T", hours
// and minutes, optional seconds with up to three decimals, and an offset of at most 14 hours;
// nothing before or after, and nothing else.
[[nodiscard]] std::optional<QDateTime> readIso(QStringView text);

} // namespace wall_clock
