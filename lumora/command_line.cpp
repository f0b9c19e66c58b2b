#include "command_line.h"

#include "wall_clock.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>

using namespace std::chrono;
using instance_message::longestHold;

namespace {

using Parsed = Fallible<CommandLine>;
using Action = CommandLine::Action;

// Every option, defined once: the parsers read them, and usage() shows them.
struct Options {
    // The program alone.
    QCommandLineOption hidden{QStringLiteral("hidden"),
                              QStringLiteral("start in the notification area")};
    QCommandLineOption autostart{QStringLiteral("autostart"),
                                 QStringLiteral("start Lumora when you sign in, or not"),
                                 QStringLiteral("on|off")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("print this text")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("print the version")};
    // on
    QCommandLineOption display{QStringLiteral("display"),
                               QStringLiteral("keep the display on too; the choice is stored")};
    QCommandLineOption noDisplay{
        QStringLiteral("no-display"),
        QStringLiteral("let the display sleep as usual; the choice is stored")};
    QCommandLineOption forLength{QStringLiteral("for"),
                                 QStringLiteral("release after LENGTH, counted while awake"),
                                 QStringLiteral("LENGTH")};
    QCommandLineOption until{QStringLiteral("until"),
                             QStringLiteral("release at TIME on the clock"),
                             QStringLiteral("TIME")};
    QCommandLineOption whilePid{QStringLiteral("while-pid"),
                                QStringLiteral("release when process PID ends"),
                                QStringLiteral("PID")};
    // status
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("print one JSON object")};
    // run
    QCommandLineOption runDisplay{QStringLiteral("display"),
                                  QStringLiteral("keep the display on too")};
    // battery
    QCommandLineOption below{QStringLiteral("below"),
                             QStringLiteral("stop below PERCENT: 10, 20, 30, 50 or never"),
                             QStringLiteral("PERCENT")};
    QCommandLineOption onlyPluggedIn{QStringLiteral("only-plugged-in"),
                                     QStringLiteral("stop while on battery, or not"),
                                     QStringLiteral("on|off")};
};

const Options &options() {
    static const Options all;
    return all;
}

// One way to start the program, as usage() shows it.
struct Form {
    // "on"; empty for the program alone.
    QString verb;
    // What a verb asks for; the program alone is read by readAlone().
    Action action = Action::window;
    // Groups of options that exclude each other, each shown as "[--a | --b]": one of them may
    // be given. Where one must be given, `chosen`, without the brackets.
    QList<QList<QCommandLineOption>> choices;
    bool chosen = false;
    // What follows the options.
    QString operands;
    // What the verb does; the first form of a verb says it.
    QString description;
};

const QList<Form> &forms() {
    const Options &o = options();
    static const QList<Form> all{
        {{},
         Action::window,
         {{o.hidden}},
         false,
         {},
         QStringLiteral("open the window (or raise the running one)")},
        {QStringLiteral("on"),
         Action::on,
         {{o.display, o.noDisplay}, {o.forLength, o.until}, {o.whilePid}},
         false,
         {},
         QStringLiteral("keep this computer awake")},
        {QStringLiteral("off"), Action::off, {}, false, {}, QStringLiteral("let it sleep again")},
        {QStringLiteral("status"),
         Action::status,
         {{o.json}},
         false,
         {},
         QStringLiteral("say whether it is kept awake")},
        {QStringLiteral("run"),
         Action::run,
         {{o.runDisplay}},
         false,
         QStringLiteral("[--] COMMAND [ARGUMENT...]"),
         QStringLiteral("keep it awake while COMMAND runs")},
        {QStringLiteral("rules"),
         Action::rules,
         {},
         false,
         {},
         QStringLiteral("list the programs that keep it awake")},
        {QStringLiteral("rules"),
         Action::rules,
         {},
         false,
         QStringLiteral("add NAME [--display]"),
         {}},
        {QStringLiteral("rules"), Action::rules, {}, false, QStringLiteral("remove NAME"), {}},
        {QStringLiteral("rules"),
         Action::rules,
         {},
         false,
         QStringLiteral("full-screen [on|off]"),
         {}},
        {QStringLiteral("battery"),
         Action::battery,
         {{o.below}, {o.onlyPluggedIn}},
         false,
         {},
         QStringLiteral("stop holds on a low battery, or say when")},
        {QStringLiteral("quit"),
         Action::quit,
         {},
         false,
         {},
         QStringLiteral("let it sleep again and end the running Lumora")},
        {{}, Action::window, {{o.autostart}}, true, {}, {}},
        {{}, Action::window, {{o.help, o.version}}, true, {}, {}},
    };
    return all;
}

// The options of `verb`; empty, those of the program alone.
QList<QCommandLineOption> optionsOf(const QString &verb) {
    QList<QCommandLineOption> found;
    for (const Form &form : forms())
        if (form.verb == verb)
            for (const auto &choice : form.choices)
                found += choice;
    return found;
}

// "--for" or "-h".
QString spelt(const QString &name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Whether `argument` is `option`, alone: "--for", "-h".
bool spells(const QString &argument, const QCommandLineOption &option) {
    const QStringList names = option.names();
    return std::any_of(names.begin(), names.end(),
                       [&argument](const QString &name) { return argument == spelt(name); });
}

// The option of `known` that `argument` gives: "--name", "--name=value" or "-n".
const QCommandLineOption *given(const QList<QCommandLineOption> &known, const QString &argument) {
    for (const QCommandLineOption &option : known)
        for (const QString &name : option.names())
            if (argument == spelt(name) || argument.startsWith(spelt(name) + u'='))
                return &option;
    return nullptr;
}

// The argument the parser found the unknown option `name` in: "--name", "--name=…", or a
// "-abc" that it reads as -a -b -c.
QString givenAs(const QString &name, const QStringList &arguments) {
    for (const QString &argument : arguments.mid(1)) {
        if (argument == spelt(name) || argument.startsWith(QStringLiteral("--") + name + u'='))
            return argument;
        if (!argument.startsWith(u"--") && argument.startsWith(u'-') &&
            argument.mid(1).contains(name))
            return argument;
    }
    return spelt(name);
}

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

// "18:30" (the next such moment on the clock of `now`'s zone) or an ISO 8601 date and time with
// an offset.
std::optional<QDateTime> readTime(const QString &text, const QDateTime &now) {
    static const QRegularExpression clock(
        QRegularExpression::anchoredPattern(QStringLiteral("([01]?[0-9]|2[0-3]):([0-5][0-9])")));
    if (const auto match = clock.match(text); match.hasMatch()) {
        const QDateTime at =
            wall_clock::next(QTime(match.captured(1).toInt(), match.captured(2).toInt()), now);
        return at.isValid() ? std::optional(at) : std::nullopt;
    }
    return wall_clock::readIso(text);
}

Parsed failure(const QString &reason) {
    return Parsed::failure(reason);
}

Parsed unknownOption(const QString &verb, const QString &argument) {
    return failure(QStringLiteral("%1: unknown option \"%2\"").arg(verb, argument));
}

// Reads `arguments`, the verb first, with `parser` and the verb's options. Answers why they are
// refused, naming the argument as it was given, where the parser's own words would not; nothing
// when they are read.
std::optional<QString> readOptions(QCommandLineParser &parser, const QStringList &arguments) {
    const QString &verb = arguments.first();
    const QList<QCommandLineOption> known = optionsOf(verb);
    parser.addOptions(known);
    // The verb stands where the parser expects the program's name.
    if (parser.parse(arguments))
        return std::nullopt;
    if (!parser.unknownOptionNames().isEmpty())
        return unknownOption(verb, givenAs(parser.unknownOptionNames().first(), arguments))
            .reason();
    // Otherwise an option that takes a value came last without one, or one that takes none was
    // given one.
    const QString &last = arguments.last();
    if (const auto *option = given(known, last);
        option && !option->valueName().isEmpty() && !last.contains(u'='))
        return QStringLiteral("%1 needs a value").arg(last);
    for (const QString &argument : arguments.mid(1))
        if (const auto *option = given(known, argument);
            option && option->valueName().isEmpty() && argument.contains(u'='))
            return unknownOption(verb, argument).reason();
    return parser.errorText();
}

Parsed readOn(const QStringList &arguments, const QDateTime &now,
              const std::function<bool(qint64)> &processExists) {
    const Options &o = options();
    QCommandLineParser parser;
    if (const auto refused = readOptions(parser, arguments))
        return failure(*refused);
    if (!parser.positionalArguments().isEmpty())
        return unknownOption(arguments.first(), parser.positionalArguments().first());

    CommandLine line;
    line.action = Action::on;
    if (parser.isSet(o.display) && parser.isSet(o.noDisplay))
        return failure(QStringLiteral("--display and --no-display exclude each other"));
    if (parser.isSet(o.display) || parser.isSet(o.noDisplay))
        line.keepDisplayOn = parser.isSet(o.display);

    const QStringList lengths = parser.values(o.forLength);
    const QStringList times = parser.values(o.until);
    if (lengths.size() + times.size() > 1)
        return failure(QStringLiteral("give one of --for and --until, once"));
    if (!lengths.isEmpty()) {
        const QString &value = lengths.first();
        const auto length = readLength(value);
        if (!length)
            return failure(
                QStringLiteral("--for: \"%1\" is not a length like 45m, 1h30m or 90s").arg(value));
        if (!instance_message::isHoldLength(*length))
            return failure(QStringLiteral("--for: the length must be more than zero and at most 7 "
                                          "days, not %1")
                               .arg(value));
        line.length = *length;
    }
    if (!times.isEmpty()) {
        const QString &value = times.first();
        const auto at = readTime(value, now);
        if (!at)
            return failure(QStringLiteral("--until: \"%1\" is not a time like 18:30 or "
                                          "2026-12-24T18:30+01:00")
                               .arg(value));
        if (*at <= now)
            return failure(QStringLiteral("--until: %1 has passed").arg(value));
        if (!instance_message::isWithinLongestHold(*at, now))
            return failure(QStringLiteral("--until: %1 is more than 7 days away").arg(value));
        line.releaseAt = at;
    }

    const QStringList pids = parser.values(o.whilePid);
    if (pids.size() > 1)
        return failure(QStringLiteral("give --while-pid once"));
    if (!pids.isEmpty()) {
        const QString &value = pids.first();
        bool number = false;
        const qint64 pid = value.toLongLong(&number);
        if (!number || !instance_message::isProcessId(pid) || value.startsWith(u'+'))
            return failure(QStringLiteral("--while-pid: \"%1\" is not a process id").arg(value));
        if (!processExists(pid))
            return failure(QStringLiteral("--while-pid: there is no process %1").arg(pid));
        line.whilePid = pid;
    }
    return Parsed::success(line);
}

Parsed readRun(const QStringList &arguments) {
    QCommandLineParser parser;
    // From the command on, everything is the command's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (const auto refused = readOptions(parser, arguments))
        return failure(*refused);
    CommandLine line;
    line.action = Action::run;
    if (parser.isSet(options().runDisplay))
        line.keepDisplayOn = true;
    line.command = parser.positionalArguments();
    // The parser takes a lone "-" for an operand, as for standard input; before "--" it is
    // no command.
    const qsizetype start = arguments.size() - line.command.size();
    if (!line.command.isEmpty() && line.command.first() == QLatin1String("-") &&
        arguments[start - 1] != QLatin1String("--"))
        return unknownOption(arguments.first(), line.command.first());
    if (line.command.isEmpty() || line.command.first().isEmpty())
        return failure(QStringLiteral("run: no command given"));
    return Parsed::success(line);
}

// "on" or "off".
std::optional<bool> readSwitch(const QString &text) {
    if (text == QLatin1String("on"))
        return true;
    if (text == QLatin1String("off"))
        return false;
    return std::nullopt;
}

// rules, rules add NAME [--display], rules remove NAME, rules full-screen [on|off]. Read by hand:
// a program's name may begin with "-" after "--".
Parsed readRules(const QStringList &arguments) {
    CommandLine line;
    line.action = Action::rules;
    if (arguments.size() == 1)
        return Parsed::success(line);
    const QString &verb = arguments[1];
    const QStringList rest = arguments.mid(2);
    if (verb == QLatin1String("add") || verb == QLatin1String("remove")) {
        QStringList names;
        bool display = false;
        bool operandsOnly = false;
        for (const QString &argument : rest) {
            if (!operandsOnly && argument == QLatin1String("--"))
                operandsOnly = true;
            else if (!operandsOnly && verb == QLatin1String("add") &&
                     argument == QLatin1String("--display"))
                display = true;
            else if (!operandsOnly && argument.startsWith(u'-') && argument.size() > 1)
                return failure(
                    QStringLiteral("rules %1: unknown option \"%2\"").arg(verb, argument));
            else
                names.append(argument);
        }
        if (names.size() != 1)
            return failure(QStringLiteral("rules %1: give one program name").arg(verb));
        if (const auto problem = ProgramRule::problemWith(names.first()))
            return failure(QStringLiteral("rules %1: %2").arg(verb, *problem));
        if (verb == QLatin1String("add")) {
            line.rulesChange.add = names.first();
            line.rulesChange.keepDisplayOn = display;
        } else {
            line.rulesChange.remove = names.first();
        }
        return Parsed::success(line);
    }
    if (verb == QLatin1String("full-screen")) {
        line.topic = CommandLine::Topic::fullScreen;
        if (rest.isEmpty())
            return Parsed::success(line);
        const auto on = readSwitch(rest.first());
        if (rest.size() != 1 || !on)
            return failure(QStringLiteral("rules full-screen takes on or off"));
        line.rulesChange.fullScreen = on;
        return Parsed::success(line);
    }
    return failure(QStringLiteral("rules: unknown command \"%1\"").arg(verb));
}

Parsed readBattery(const QStringList &arguments) {
    const Options &o = options();
    QCommandLineParser parser;
    if (const auto refused = readOptions(parser, arguments))
        return failure(*refused);
    if (!parser.positionalArguments().isEmpty())
        return unknownOption(arguments.first(), parser.positionalArguments().first());
    if (parser.values(o.below).size() > 1 || parser.values(o.onlyPluggedIn).size() > 1)
        return failure(QStringLiteral("battery: give each option once"));
    CommandLine line;
    line.action = Action::battery;
    line.topic = CommandLine::Topic::battery;
    if (parser.isSet(o.below)) {
        const QString value = parser.value(o.below);
        // Spelt exactly as the choices are: " 10", "010" and "+10" are none of them.
        const int percent = value == QLatin1String("never") ? 0 : value.toInt();
        const bool spelt =
            value == QLatin1String("never") || (percent > 0 && QString::number(percent) == value);
        if (!spelt || !instance_message::isBatteryFloor(percent))
            return failure(
                QStringLiteral("--below: \"%1\" is not one of 10, 20, 30, 50 or never").arg(value));
        line.rulesChange.batteryFloor = percent;
    }
    if (parser.isSet(o.onlyPluggedIn)) {
        const auto on = readSwitch(parser.value(o.onlyPluggedIn));
        if (!on)
            return failure(QStringLiteral("--only-plugged-in takes on or off"));
        line.rulesChange.onlyPluggedIn = on;
    }
    return Parsed::success(line);
}

// off, status and quit: their options, and nothing else.
Parsed readPlain(const QStringList &arguments, Action action) {
    QCommandLineParser parser;
    if (const auto refused = readOptions(parser, arguments))
        return failure(*refused);
    if (!parser.positionalArguments().isEmpty())
        return unknownOption(arguments.first(), parser.positionalArguments().first());
    CommandLine line;
    line.action = action;
    line.json = action == Action::status && parser.isSet(options().json);
    return Parsed::success(line);
}

// The program's own options: --hidden, and those that stand in for a command. Read by hand, not
// with QCommandLineParser: each of them stands alone, where the parser would take "-hh" or
// "--hidden --help" for two options, and "--autostart=on" for a command isCommand() does not
// see.
Parsed readAlone(const QStringList &arguments) {
    const Options &o = options();
    const QString &first = arguments.first();
    CommandLine line;
    if (spells(first, o.autostart)) {
        const auto on = arguments.size() == 2 ? readSwitch(arguments[1]) : std::nullopt;
        if (!on)
            return failure(QStringLiteral("--autostart takes on or off"));
        line.action = Action::autostart;
        line.signInStart = *on;
        return Parsed::success(line);
    }
    if (spells(first, o.hidden))
        line.action = Action::hidden;
    else if (spells(first, o.help))
        line.action = Action::help;
    else if (spells(first, o.version))
        line.action = Action::version;
    else
        return failure(first.startsWith(u'-')
                           ? QStringLiteral("unknown option \"%1\"").arg(first)
                           : QStringLiteral("unknown command \"%1\"").arg(first));
    if (arguments.size() > 1)
        return failure(QStringLiteral("unexpected \"%1\"").arg(arguments[1]));
    return Parsed::success(line);
}

} // namespace

bool CommandLine::isCommand(const QStringList &arguments) {
    if (arguments.isEmpty())
        return false;
    const Options &o = options();
    const QString &first = arguments.first();
    const QList<Form> &all = forms();
    return std::any_of(
               all.begin(), all.end(),
               [&first](const Form &form) { return !form.verb.isEmpty() && form.verb == first; }) ||
           spells(first, o.help) || spells(first, o.version) || spells(first, o.autostart);
}

Fallible<CommandLine> CommandLine::parse(const QStringList &arguments, const QDateTime &now,
                                         const std::function<bool(qint64)> &processExists) {
    if (arguments.isEmpty())
        return Parsed::success({});
    for (const Form &form : forms()) {
        if (form.verb.isEmpty() || form.verb != arguments.first())
            continue;
        if (form.action == Action::on)
            return readOn(arguments, now, processExists);
        if (form.action == Action::run)
            return readRun(arguments);
        if (form.action == Action::rules)
            return readRules(arguments);
        if (form.action == Action::battery)
            return readBattery(arguments);
        return readPlain(arguments, form.action);
    }
    return readAlone(arguments);
}

QString CommandLine::usage() {
    constexpr qsizetype width = 80;
    // The synopsis: one form a line, wrapped under its verb.
    QString text;
    QString lead = QStringLiteral("usage: ");
    for (const Form &form : forms()) {
        QString line = lead + QStringLiteral("lumora");
        if (!form.verb.isEmpty())
            line += u' ' + form.verb;
        const qsizetype hang = line.size() + 1;
        QStringList parts;
        for (const auto &choice : form.choices) {
            QStringList alternatives;
            for (const QCommandLineOption &option : choice) {
                // The long name: "--help", not "-h".
                QString spelling = spelt(option.names().last());
                if (!option.valueName().isEmpty())
                    spelling += u' ' + option.valueName();
                alternatives.append(spelling);
            }
            const QString joined = alternatives.join(QStringLiteral(" | "));
            parts.append(form.chosen ? joined : u'[' + joined + u']');
        }
        if (!form.operands.isEmpty())
            parts.append(form.operands);
        for (const QString &part : parts) {
            if (line.size() + 1 + part.size() > width) {
                text += line + u'\n';
                line = QString(hang - 1, u' ');
            }
            line += u' ' + part;
        }
        text += line + u'\n';
        lead = QString(lead.size(), u' ');
    }

    // What each verb and each of its options does.
    QList<std::pair<QString, QString>> rows;
    QStringList verbs;
    for (const Form &form : forms())
        if (!verbs.contains(form.verb))
            verbs.append(form.verb);
    for (const QString &verb : verbs) {
        const auto first = std::find_if(forms().begin(), forms().end(),
                                        [&verb](const Form &form) { return form.verb == verb; });
        rows.append({verb.isEmpty() ? QStringLiteral("lumora") : QStringLiteral("lumora ") + verb,
                     first->description});
        for (const QCommandLineOption &option : optionsOf(verb)) {
            QStringList names;
            for (const QString &name : option.names())
                names.append(spelt(name));
            QString label = QStringLiteral("  ") + names.join(QStringLiteral(", "));
            if (!option.valueName().isEmpty())
                label += u' ' + option.valueName();
            rows.append({label, option.description()});
        }
    }
    qsizetype column = 0;
    for (const auto &row : rows)
        column = std::max(column, row.first.size() + 2);
    text += u'\n';
    for (const auto &[label, description] : rows)
        text += label.leftJustified(column) + description + u'\n';
    text += QStringLiteral(
        "\nLENGTH: whole numbers with h, m or s, as 45m, 1h30m or 90s; at most 7 days.\n"
        "TIME: HH:MM (the next such moment) or an ISO 8601 date and time with an offset;\n"
        "      at most 7 days ahead.\n"
        "rules add NAME: keep awake while a program named NAME runs (--display: the\n"
        "      screen too); rules remove NAME: no longer; rules full-screen on: while a\n"
        "      window is full screen. Without on or off, full-screen says which it is.\n"
        "rules: the programs, one a line; at a terminal, the full-screen and battery\n"
        "      settings too.\n");
    return text;
}
