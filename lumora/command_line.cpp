#include "command_line.h"

#include <QRegularExpression>
#include <QTimeZone>

using namespace std::chrono;
using instance_message::longestHold;

namespace {

using Parsed = Fallible<CommandLine>;

// "1h30m", "45m", "90s": groups of a whole number and a unit, at most the longest hold.
std::optional<seconds> readLength(const QString &text) {
    static const QRegularExpression whole(QStringLiteral("^(?:[0-9]{1,9}[hms])+$"));
    static const QRegularExpression group(QStringLiteral("([0-9]+)([hms])"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    seconds total{0};
    for (auto it = group.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const qint64 count = match.captured(1).toLongLong();
        const QChar unit = match.captured(2).front();
        total += seconds(count * (unit == u'h' ? 3600 : unit == u'm' ? 60 : 1));
        if (total > longestHold)
            return seconds::max();
    }
    return total;
}

// "18:30" (the next such moment, local time) or an ISO 8601 date and time with an offset.
std::optional<QDateTime> readTime(const QString &text, const QDateTime &now) {
    static const QRegularExpression clock(QStringLiteral("^([01]?[0-9]|2[0-3]):([0-5][0-9])$"));
    if (const auto match = clock.match(text); match.hasMatch()) {
        const QDateTime local = now.toLocalTime();
        QDateTime at(local.date(), QTime(match.captured(1).toInt(), match.captured(2).toInt()));
        if (at <= local)
            at = QDateTime(local.date().addDays(1), at.time());
        return at;
    }
    static const QRegularExpression offset(QStringLiteral("(Z|[+-][0-9]{2}:?[0-9]{2})$"));
    if (!text.contains(u'T') || !offset.match(text).hasMatch())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

Parsed failure(const QString &reason) {
    return Parsed::failure(reason);
}

Parsed readOn(const QStringList &arguments, const QDateTime &now,
              const std::function<bool(qint64)> &processExists) {
    CommandLine line;
    line.action = CommandLine::Action::on;
    bool lengthGiven = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString option = arguments[i];
        QString value;
        const qsizetype equals = option.indexOf(u'=');
        if (equals > 0) {
            value = option.mid(equals + 1);
            option.truncate(equals);
        }
        const bool takesValue = option == QLatin1String("--for") ||
                                option == QLatin1String("--until") ||
                                option == QLatin1String("--while-pid");
        if (takesValue && equals < 0) {
            if (i + 1 >= arguments.size())
                return failure(QStringLiteral("%1 needs a value").arg(option));
            value = arguments[++i];
        } else if (!takesValue && equals > 0) {
            return failure(QStringLiteral("on: unknown option \"%1\"").arg(arguments[i]));
        }
        if (option == QLatin1String("--display") || option == QLatin1String("--no-display")) {
            const bool display = option == QLatin1String("--display");
            if (line.keepDisplayOn && *line.keepDisplayOn != display)
                return failure(QStringLiteral("--display and --no-display exclude each other"));
            line.keepDisplayOn = display;
        } else if (option == QLatin1String("--for") || option == QLatin1String("--until")) {
            if (lengthGiven)
                return failure(QStringLiteral("give one of --for and --until, once"));
            lengthGiven = true;
            if (option == QLatin1String("--for")) {
                const auto length = readLength(value);
                if (!length)
                    return failure(QStringLiteral("--for: \"%1\" is not a length like 45m, 1h30m "
                                                  "or 90s")
                                       .arg(value));
                if (!instance_message::isHoldLength(*length))
                    return failure(QStringLiteral("--for: the length must be more than zero "
                                                  "and at most 7 days, not %1")
                                       .arg(value));
                line.length = *length;
            } else {
                const auto at = readTime(value, now);
                if (!at)
                    return failure(QStringLiteral("--until: \"%1\" is not a time like 18:30 or "
                                                  "2026-12-24T18:30+01:00")
                                       .arg(value));
                if (*at <= now)
                    return failure(QStringLiteral("--until: %1 has passed").arg(value));
                if (!instance_message::isWithinLongestHold(*at, now))
                    return failure(
                        QStringLiteral("--until: %1 is more than 7 days away").arg(value));
                line.releaseAt = at;
            }
        } else if (option == QLatin1String("--while-pid")) {
            if (line.whilePid)
                return failure(QStringLiteral("give --while-pid once"));
            bool number = false;
            const qint64 pid = value.toLongLong(&number);
            if (!number || !instance_message::isProcessId(pid) || value.startsWith(u'+'))
                return failure(
                    QStringLiteral("--while-pid: \"%1\" is not a process id").arg(value));
            if (!processExists(pid))
                return failure(QStringLiteral("--while-pid: there is no process %1").arg(pid));
            line.whilePid = pid;
        } else {
            return failure(QStringLiteral("on: unknown option \"%1\"").arg(option));
        }
    }
    return Parsed::success(line);
}

Parsed readRun(const QStringList &arguments) {
    CommandLine line;
    line.action = CommandLine::Action::run;
    qsizetype i = 1;
    for (; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--")) {
            ++i;
            break;
        }
        if (argument == QLatin1String("--display"))
            line.keepDisplayOn = true;
        else if (argument.startsWith(u'-'))
            return failure(QStringLiteral("run: unknown option \"%1\"").arg(argument));
        else
            break;
    }
    line.command = arguments.mid(i);
    if (line.command.isEmpty() || line.command.first().isEmpty())
        return failure(QStringLiteral("run: no command given"));
    return Parsed::success(line);
}

// A command that takes nothing but the options in `allowed`.
Parsed readPlain(const QStringList &arguments, CommandLine::Action action,
                 const QStringList &allowed = {}) {
    CommandLine line;
    line.action = action;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!allowed.contains(arguments[i]))
            return failure(arguments.first().startsWith(u'-')
                               ? QStringLiteral("unexpected \"%1\"").arg(arguments[i])
                               : QStringLiteral("%1: unknown option \"%2\"")
                                     .arg(arguments.first(), arguments[i]));
        line.json = true;
    }
    return Parsed::success(line);
}

} // namespace

bool CommandLine::isCommand(const QStringList &arguments) {
    static const QStringList commands{QStringLiteral("on"),        QStringLiteral("off"),
                                      QStringLiteral("status"),    QStringLiteral("run"),
                                      QStringLiteral("--help"),    QStringLiteral("-h"),
                                      QStringLiteral("--version"), QStringLiteral("--autostart")};
    return !arguments.isEmpty() && commands.contains(arguments.first());
}

Fallible<CommandLine> CommandLine::parse(const QStringList &arguments, const QDateTime &now,
                                         const std::function<bool(qint64)> &processExists) {
    if (arguments.isEmpty())
        return Parsed::success({});
    const QString &first = arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h"))
        return readPlain(arguments, Action::help);
    if (first == QLatin1String("--version"))
        return readPlain(arguments, Action::version);
    if (first == QLatin1String("--hidden"))
        return readPlain(arguments, Action::hidden);
    if (first == QLatin1String("on"))
        return readOn(arguments, now, processExists);
    if (first == QLatin1String("off"))
        return readPlain(arguments, Action::off);
    if (first == QLatin1String("status"))
        return readPlain(arguments, Action::status, {QStringLiteral("--json")});
    if (first == QLatin1String("run"))
        return readRun(arguments);
    if (first == QLatin1String("--autostart")) {
        if (arguments.size() != 2 ||
            (arguments[1] != QLatin1String("on") && arguments[1] != QLatin1String("off")))
            return failure(QStringLiteral("--autostart takes on or off"));
        CommandLine line;
        line.action = Action::autostart;
        line.signInStart = arguments[1] == QLatin1String("on");
        return Parsed::success(line);
    }
    return failure(first.startsWith(u'-') ? QStringLiteral("unknown option \"%1\"").arg(first)
                                          : QStringLiteral("unknown command \"%1\"").arg(first));
}

QString CommandLine::usage() {
    return QStringLiteral(
        "usage: lumora                       open the window (or raise the running one)\n"
        "       lumora --hidden              start in the notification area\n"
        "       lumora on [--display | --no-display] [--for LENGTH | --until TIME]\n"
        "                 [--while-pid PID]  keep this computer awake\n"
        "       lumora off                   let it sleep again\n"
        "       lumora status [--json]       say whether it is kept awake\n"
        "       lumora run [--display] [--] COMMAND [ARGUMENT...]\n"
        "                                    keep it awake while COMMAND runs\n"
        "       lumora --autostart on|off    start Lumora when you sign in, or not\n"
        "       lumora --help | --version\n"
        "LENGTH: whole numbers with h, m or s, as 45m, 1h30m or 90s; at most 7 days.\n"
        "TIME: HH:MM (the next such moment) or an ISO 8601 date and time with an offset.\n");
}
