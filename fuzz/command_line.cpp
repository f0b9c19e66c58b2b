// A command line, read at fixed moments in fixed time zones around the changes to and from
// summer time: the first byte picks the zone and the moment, the rest are the arguments,
// separated by NUL bytes.
#include "command_line.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <array>
#include <cstddef>
#include <cstdint>

using namespace std::chrono;

namespace {

struct Moment {
    const char *zone;
    const char *utc;
};

// Just before and inside a skipped hour, inside a repeated one, and an ordinary day.
constexpr std::array moments{
    Moment{"Europe/Berlin", "2026-03-29T00:30:00Z"},
    Moment{"Europe/Berlin", "2026-10-25T00:40:00Z"},
    Moment{"America/Havana", "2026-03-08T04:00:00Z"},
    Moment{"America/Havana", "2026-11-01T04:10:00Z"},
    Moment{"America/Santiago", "2026-09-06T03:00:00Z"},
    Moment{"Australia/Lord_Howe", "2026-10-03T15:10:00Z"},
    Moment{"Asia/Tokyo", "2026-12-16T01:00:00Z"},
    Moment{"UTC", "2026-12-31T23:59:00Z"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const Moment &moment = moments[data[0] % moments.size()];
    const QDateTime now = QDateTime::fromString(QString::fromLatin1(moment.utc), Qt::ISODate)
                              .toTimeZone(QTimeZone(moment.zone));
    QStringList arguments;
    if (size > 1) {
        for (const QByteArray &argument :
             QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split('\0'))
            arguments.append(QString::fromUtf8(argument));
    }

    const auto parsed = CommandLine::parse(arguments, now, [](qint64 pid) { return pid == 4242; });
    FUZZ_CHECK(parsed.ok() == parsed.reason().isEmpty());
    if (!parsed.ok())
        return 0;
    const CommandLine &line = *parsed.value();
    if (line.length)
        FUZZ_CHECK(*line.length > seconds(0) && *line.length <= instance_message::longestHold);
    if (line.releaseAt) {
        // A moment still ahead, within the longest hold; a time of day within two days.
        FUZZ_CHECK(line.releaseAt->isValid() && *line.releaseAt > now);
        FUZZ_CHECK(instance_message::isWithinLongestHold(*line.releaseAt, now));
        if (arguments.contains(QStringLiteral("--until")) &&
            arguments.at(arguments.indexOf(QStringLiteral("--until")) + 1).size() <= 5)
            FUZZ_CHECK(now.secsTo(*line.releaseAt) <= 49 * 3600);
    }
    if (line.whilePid)
        FUZZ_CHECK(*line.whilePid == 4242);
    FUZZ_CHECK(!(line.length && line.releaseAt));
    return 0;
}
