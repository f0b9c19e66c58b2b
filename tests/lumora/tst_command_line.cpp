#include "command_line.h"
#include "command_runner.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

using Action = CommandLine::Action;

Q_DECLARE_METATYPE(CommandLine::Action)
Q_DECLARE_METATYPE(instance_message::RulesRequest)
Q_DECLARE_METATYPE(instance_message::Status)

namespace {

// 2026-12-16 10:00 in the test's local time; process 4242 runs, no other does.
QDateTime now() {
    return QDateTime(QDate(2026, 12, 16), QTime(10, 0));
}

bool onlyOurProcess(qint64 pid) {
    return pid == 4242;
}

// Lines of roff as man prints them, near enough to compare: the font macros' words (those that
// alternate two fonts joined without a space), "\-" as "-", one space between words; ".br"
// starts a new line, other requests are left out.
QStringList manText(const QStringList &roff) {
    static const QRegularExpression fontMacro(QStringLiteral(R"(^\.([BIR]{1,2})\s+(.*)$)"));
    static const QRegularExpression word(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    QStringList lines{QString()};
    for (const QString &line : roff) {
        if (line == QLatin1String(".br")) {
            lines.append(QString());
            continue;
        }
        QString text = line;
        if (const auto macro = fontMacro.match(line); macro.hasMatch()) {
            QStringList words;
            for (auto it = word.globalMatch(macro.captured(2)); it.hasNext();) {
                const auto found = it.next();
                words.append(found.captured(found.lastCapturedIndex()));
            }
            text = words.join(macro.captured(1).size() == 2 ? QString() : QStringLiteral(" "));
        } else if (line.startsWith(u'.')) {
            continue;
        }
        lines.last() += u' ' + text;
    }
    for (QString &line : lines)
        line = line.replace(QLatin1String("\\-"), QLatin1String("-")).simplified();
    return lines;
}

// "[--a | --b]" and "[--a|--b]" alike.
QString withoutSpacesAroundBars(QString text) {
    static const QRegularExpression bar(QStringLiteral(R"(\s*\|\s*)"));
    return text.replace(bar, QStringLiteral("|"));
}

} // namespace

// Every form the program takes, and the bad ones, each refused with a reason.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void accepts_data();
    void accepts();
    void refuses_data();
    void refuses();
    void readsRules_data();
    void readsRules();
    void untilReadsTheClockOfItsZone_data();
    void untilReadsTheClockOfItsZone();
    void tellsCommandsFromTheWindow();
    void usageAgreesWithTheManPage();
    void statusSaysWhatTheRulesDo_data();
    void statusSaysWhatTheRulesDo();
};

void TestCommandLine::accepts_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    // -1 none, 0 false, 1 true
    QTest::addColumn<int>("display");
    // Seconds from now to the release; -1 for none.
    QTest::addColumn<qint64>("releaseIn");
    QTest::addColumn<qint64>("whilePid");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QStringList>("command");

    const auto row = [](const char *name, QStringList arguments, Action action, int display = -1,
                        qint64 releaseIn = -1, qint64 whilePid = 0, bool json = false,
                        QStringList command = {}) {
        QTest::newRow(name) << arguments << action << display << releaseIn << whilePid << json
                            << command;
    };
    row("nothing", {}, Action::window);
    row("hidden", {"--hidden"}, Action::hidden);
    row("help", {"--help"}, Action::help);
    row("short help", {"-h"}, Action::help);
    row("version", {"--version"}, Action::version);
    row("autostart on", {"--autostart", "on"}, Action::autostart);
    row("autostart off", {"--autostart", "off"}, Action::autostart);
    row("on", {"on"}, Action::on);
    row("on with the display", {"on", "--display"}, Action::on, 1);
    row("on without the display", {"on", "--no-display"}, Action::on, 0);
    row("for minutes", {"on", "--for", "45m"}, Action::on, -1, 45 * 60);
    row("for hours and minutes", {"on", "--for", "1h30m"}, Action::on, -1, 90 * 60);
    row("for seconds, with =", {"on", "--for=90s"}, Action::on, -1, 90);
    row("for 7 days", {"on", "--for", "168h"}, Action::on, -1, 7 * 24 * 3600);
    row("for units in any order", {"on", "--for", "30s2m"}, Action::on, -1, 150);
    row("until later today", {"on", "--until", "18:30"}, Action::on, -1, 8 * 3600 + 30 * 60);
    row("until a passed time: tomorrow", {"on", "--until", "9:15"}, Action::on, -1,
        23 * 3600 + 15 * 60);
    row("until this very minute: tomorrow", {"on", "--until", "10:00"}, Action::on, -1, 24 * 3600);
    row("while a process runs", {"on", "--while-pid", "4242"}, Action::on, -1, -1, 4242);
    row("everything", {"on", "--no-display", "--until=12:00", "--while-pid=4242"}, Action::on, 0,
        2 * 3600, 4242);
    row("off", {"off"}, Action::off);
    row("status", {"status"}, Action::status);
    row("status as JSON", {"status", "--json"}, Action::status, -1, -1, 0, true);
    row("quit", {"quit"}, Action::quit);
    row("run", {"run", "make", "-j2"}, Action::run, -1, -1, 0, false, {"make", "-j2"});
    row("run with the display", {"run", "--display", "--", "sh", "-c", "exit 3"}, Action::run, 1,
        -1, 0, false, {"sh", "-c", "exit 3"});
    // After the command, everything is the command's own.
    row("run passes options on", {"run", "ls", "--display", "--"}, Action::run, -1, -1, 0, false,
        {"ls", "--display", "--"});
}

void TestCommandLine::accepts() {
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(int, display);
    QFETCH(qint64, releaseIn);
    QFETCH(qint64, whilePid);
    QFETCH(bool, json);
    QFETCH(QStringList, command);

    const auto parsed = CommandLine::parse(arguments, now(), onlyOurProcess);
    QVERIFY2(parsed.ok(), qPrintable(parsed.reason()));
    const CommandLine &line = *parsed.value();
    QCOMPARE(line.action, action);
    QCOMPARE(line.keepDisplayOn, display < 0 ? std::nullopt : std::optional<bool>(display == 1));
    // --for is a length, --until a moment: either way `releaseIn` seconds from now.
    QCOMPARE(line.releaseAt.has_value() || line.length.has_value(), releaseIn >= 0);
    if (line.releaseAt)
        QCOMPARE(now().secsTo(*line.releaseAt), releaseIn);
    if (line.length)
        QCOMPARE(line.length->count(), releaseIn);
    QCOMPARE(line.whilePid.value_or(0), whilePid);
    QCOMPARE(line.json, json);
    QCOMPARE(line.command, command);
    QCOMPARE(line.signInStart, (arguments == QStringList{"--autostart", "on"}));
}

void TestCommandLine::refuses_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");

    const auto row = [](const char *name, QStringList arguments, const char *reason) {
        QTest::newRow(name) << arguments << QString::fromUtf8(reason);
    };
    row("for nothing", {"on", "--for", "0m"},
        "--for: the length must be more than zero and at most 7 days, not 0m");
    row("for too long", {"on", "--for", "169h"},
        "--for: the length must be more than zero and at most 7 days, not 169h");
    row("for days", {"on", "--for", "8d"}, "--for: \"8d\" is not a length like 45m, 1h30m or 90s");
    row("for an unknown unit", {"on", "--for", "5x"},
        "--for: \"5x\" is not a length like 45m, 1h30m or 90s");
    row("for a bare number", {"on", "--for", "45"},
        "--for: \"45\" is not a length like 45m, 1h30m or 90s");
    row("for a huge number", {"on", "--for", "99999999999999999999h"},
        "--for: \"99999999999999999999h\" is not a length like 45m, 1h30m or 90s");
    row("for without a value", {"on", "--for"}, "--for needs a value");
    row("until an hour that is none", {"on", "--until", "25:00"},
        "--until: \"25:00\" is not a time like 18:30 or 2026-12-24T18:30+01:00");
    row("until without an offset", {"on", "--until", "2026-12-24T18:30"},
        "--until: \"2026-12-24T18:30\" is not a time like 18:30 or 2026-12-24T18:30+01:00");
    row("until the past", {"on", "--until", "2026-12-01T18:30+01:00"},
        "--until: 2026-12-01T18:30+01:00 has passed");
    row("until too far", {"on", "--until", "2027-01-24T18:30Z"},
        "--until: 2027-01-24T18:30Z is more than 7 days away");
    // ISO 8601 as written, and nothing near it.
    for (const char *time :
         {"2026-12-17T18:30Z\n", "2026/12/17T18:30Z", "2026-12-17T18.30Z", "2026-12-17 18:30Z",
          "2026-12-17T18:30+14:30", "2026-12-17T18:30-15:00", "2026-12-17T18:30+01:60",
          "2026-02-30T18:30Z", "18:30\n", " 18:30"})
        QTest::newRow(time) << QStringList{"on", "--until", time}
                            << QStringLiteral("--until: \"%1\" is not a time like 18:30 or "
                                              "2026-12-24T18:30+01:00")
                                   .arg(QString::fromUtf8(time));
    row("for and until", {"on", "--for", "1h", "--until", "18:30"},
        "give one of --for and --until, once");
    row("display both ways", {"on", "--display", "--no-display"},
        "--display and --no-display exclude each other");
    row("no such process", {"on", "--while-pid", "4243"}, "--while-pid: there is no process 4243");
    row("not a process id", {"on", "--while-pid", "self"},
        "--while-pid: \"self\" is not a process id");
    row("process id zero", {"on", "--while-pid", "0"}, "--while-pid: \"0\" is not a process id");
    row("process id above the highest", {"on", "--while-pid", "4194305"},
        "--while-pid: \"4194305\" is not a process id");
    row("unknown option of on", {"on", "--forever"}, "on: unknown option \"--forever\"");
    row("unknown option", {"--frobnicate"}, "unknown option \"--frobnicate\"");
    row("unknown command", {"dance"}, "unknown command \"dance\"");
    row("option of off", {"off", "--json"}, "off: unknown option \"--json\"");
    row("hidden and more", {"--hidden", "on"}, "unexpected \"on\"");
    row("run with no command", {"run"}, "run: no command given");
    row("run with only options", {"run", "--display", "--"}, "run: no command given");
    row("autostart without a choice", {"--autostart"}, "--autostart takes on or off");
    row("autostart maybe", {"--autostart", "maybe"}, "--autostart takes on or off");
    row("run with an unknown option", {"run", "--no-display", "ls"},
        "run: unknown option \"--no-display\"");
    // Forms a getopt-style reader would take: a long option after one dash, short options run
    // together, a value for an option that takes none, a lone "-" for a command.
    row("long option after one dash", {"on", "-display"}, "on: unknown option \"-display\"");
    row("status's option after one dash", {"status", "-json"}, "status: unknown option \"-json\"");
    row("operand of quit", {"quit", "now"}, "quit: unknown option \"now\"");
    row("value for a switch", {"on", "--display=yes"}, "on: unknown option \"--display=yes\"");
    row("operand of on", {"on", "now"}, "on: unknown option \"now\"");
    row("unknown before a missing value", {"on", "--forever", "--for"},
        "on: unknown option \"--forever\"");
    row("short options together", {"-hh"}, "unknown option \"-hh\"");
    row("two of the lone options", {"--help", "--version"}, "unexpected \"--version\"");
    row("run a dash", {"run", "-", "x"}, "run: unknown option \"-\"");
    row("rules add nothing", {"rules", "add"}, "rules add: give one program name");
    row("rules add two", {"rules", "add", "a", "b"}, "rules add: give one program name");
    row("rules add a path", {"rules", "add", "/usr/bin/make"},
        "rules add: a program name has no path separator");
    row("rules add a Windows path", {"rules", "add", "C:\\x.exe"},
        "rules add: a program name has no path separator");
    row("rules add a control character", {"rules", "add", "a\tb"},
        "rules add: a program name has no control character");
    row("rules add 256 bytes", {"rules", "add", QString(128, u'\u00e9')},
        "rules add: a program name is at most 255 bytes long");
    row("rules add an empty name", {"rules", "add", ""},
        "rules add: a program name cannot be empty");
    row("rules remove with --display", {"rules", "remove", "x", "--display"},
        "rules remove: unknown option \"--display\"");
    row("rules of another kind", {"rules", "list"}, "rules: unknown command \"list\"");
    row("rules full-screen maybe", {"rules", "full-screen", "maybe"},
        "rules full-screen takes on or off");
    row("battery at 15", {"battery", "--below", "15"},
        "--below: \"15\" is not one of 10, 20, 30, 50 or never");
    row("battery at 0", {"battery", "--below", "0"},
        "--below: \"0\" is not one of 10, 20, 30, 50 or never");
    row("battery at +20", {"battery", "--below", "+20"},
        "--below: \"+20\" is not one of 10, 20, 30, 50 or never");
    row("battery at 020", {"battery", "--below", "020"},
        "--below: \"020\" is not one of 10, 20, 30, 50 or never");
    row("battery at a space and 20", {"battery", "--below", " 20"},
        "--below: \" 20\" is not one of 10, 20, 30, 50 or never");
    row("battery at 20 and a space", {"battery", "--below", "20 "},
        "--below: \"20 \" is not one of 10, 20, 30, 50 or never");
    row("plugged in maybe", {"battery", "--only-plugged-in", "yes"},
        "--only-plugged-in takes on or off");
}

void TestCommandLine::readsRules_data() {
    using instance_message::RulesRequest;
    using Topic = CommandLine::Topic;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<RulesRequest>("change");
    QTest::addColumn<int>("topic");

    const auto row = [](const char *name, QStringList arguments, RulesRequest change,
                        Topic topic = Topic::programs) {
        QTest::newRow(name) << arguments << change << int(topic);
    };
    row("list", {"rules"}, {});
    row("add", {"rules", "add", "render-job"}, {.add = "render-job"});
    row("add with the screen", {"rules", "add", "--display", "obs"},
        {.add = "obs", .keepDisplayOn = true});
    row("add a name with a dash", {"rules", "add", "--", "-x"}, {.add = "-x"});
    row("add a name with spaces", {"rules", "add", "My Game"}, {.add = "My Game"});
    row("remove", {"rules", "remove", "obs"}, {.remove = "obs"});
    row("full screen", {"rules", "full-screen"}, {}, Topic::fullScreen);
    row("full screen on", {"rules", "full-screen", "on"}, {.fullScreen = true}, Topic::fullScreen);
    row("battery", {"battery"}, {}, Topic::battery);
    row("battery never", {"battery", "--below", "never"}, {.batteryFloor = 0}, Topic::battery);
    row("battery both", {"battery", "--below=20", "--only-plugged-in", "off"},
        {.batteryFloor = 20, .onlyPluggedIn = false}, Topic::battery);
}

void TestCommandLine::readsRules() {
    QFETCH(QStringList, arguments);
    QFETCH(instance_message::RulesRequest, change);
    QFETCH(int, topic);

    const auto parsed = CommandLine::parse(arguments, now(), onlyOurProcess);
    QVERIFY2(parsed.ok(), qPrintable(parsed.reason()));
    QVERIFY(parsed.value()->action == Action::rules || parsed.value()->action == Action::battery);
    QVERIFY(parsed.value()->rulesChange == change);
    QCOMPARE(int(parsed.value()->topic), topic);
    // What the running Lumora reads is what was asked.
    const auto sent = instance_message::RulesRequest::fromJson(change.toJson());
    QVERIFY2(sent.ok(), qPrintable(sent.reason()));
    QVERIFY(*sent.value() == change);
}

void TestCommandLine::refuses() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);

    const auto parsed = CommandLine::parse(arguments, now(), onlyOurProcess);
    QVERIFY(!parsed.ok());
    QCOMPARE(parsed.reason(), reason);
}

// "--until 02:30" is read on the clock of the zone `now` is in, with fixed moments around the
// changes to and from summer time: a time the clocks skip means the end of the gap, a time they
// show twice the first one still ahead.
void TestCommandLine::untilReadsTheClockOfItsZone_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("releaseAt");

    const auto row = [](const char *name, const char *zone, const char *now, const char *until,
                        const char *releaseAt) {
        QTest::newRow(name) << QByteArray(zone) << QString::fromLatin1(now)
                            << QString::fromLatin1(until) << QString::fromLatin1(releaseAt);
    };
    row("later today", "Asia/Tokyo", "2026-12-16T01:00Z", "18:30", "2026-12-16T09:30Z");
    row("passed: tomorrow", "Asia/Tokyo", "2026-12-16T01:00Z", "09:00", "2026-12-17T00:00Z");
    row("the same moment in another zone", "Europe/Berlin", "2026-12-16T01:00Z", "18:30",
        "2026-12-16T17:30Z");
    row("in the gap: its end", "Europe/Berlin", "2026-03-29T00:30Z", "02:30", "2026-03-29T01:00Z");
    row("at the gap's start: its end", "Europe/Berlin", "2026-03-29T00:30Z", "02:00",
        "2026-03-29T01:00Z");
    row("after the gap", "Europe/Berlin", "2026-03-29T00:30Z", "03:30", "2026-03-29T01:30Z");
    row("gap at midnight", "America/Havana", "2026-03-08T04:00Z", "00:30", "2026-03-08T05:00Z");
    row("gap at midnight, Santiago", "America/Santiago", "2026-09-06T03:00Z", "00:15",
        "2026-09-06T04:00Z");
    row("repeated hour, first pass", "Europe/Berlin", "2026-10-25T00:10Z", "02:30",
        "2026-10-25T00:30Z");
    row("repeated hour, after the first", "Europe/Berlin", "2026-10-25T00:40Z", "02:30",
        "2026-10-25T01:30Z");
    row("repeated hour, second pass", "Europe/Berlin", "2026-10-25T01:10Z", "02:30",
        "2026-10-25T01:30Z");
    row("repeated hour, both passed", "Europe/Berlin", "2026-10-25T01:40Z", "02:30",
        "2026-10-26T01:30Z");
    row("repeated hour at midnight", "America/Havana", "2026-11-01T04:10Z", "00:30",
        "2026-11-01T04:30Z");
}

void TestCommandLine::untilReadsTheClockOfItsZone() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, now);
    QFETCH(QString, until);
    QFETCH(QString, releaseAt);

    const QTimeZone timeZone(zone);
    QVERIFY(timeZone.isValid());
    const QDateTime at = QDateTime::fromString(now, Qt::ISODate).toTimeZone(timeZone);
    const auto parsed = CommandLine::parse({"on", "--until", until}, at, onlyOurProcess);
    QVERIFY2(parsed.ok(), qPrintable(parsed.reason()));
    QCOMPARE(parsed.value()->releaseAt->toUTC(), QDateTime::fromString(releaseAt, Qt::ISODate));
    QCOMPARE(parsed.value()->releaseAt->timeZone(), timeZone);
}

void TestCommandLine::tellsCommandsFromTheWindow() {
    for (const char *command : {"on", "off", "status", "run", "rules", "battery", "quit", "--help",
                                "-h", "--version", "--autostart"})
        QVERIFY2(CommandLine::isCommand({QString::fromLatin1(command)}), command);
    // What the window's start takes, Qt's own options among them, is read after Qt has
    // taken its share.
    for (const QStringList &window :
         {QStringList{}, QStringList{"--hidden"}, QStringList{"-qwindowgeometry", "600x780+0+0"}})
        QVERIFY(!CommandLine::isCommand(window));
}

// The man page's synopsis is the usage's, form for form, and it explains every option the usage
// lists, with the same value names.
void TestCommandLine::usageAgreesWithTheManPage() {
    QFile file(QStringLiteral(LUMORA_MAN_PAGE));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QStringList roff = QString::fromUtf8(file.readAll()).split(u'\n');
    const qsizetype synopsisAt = roff.indexOf(QStringLiteral(".SH SYNOPSIS"));
    QVERIFY(synopsisAt >= 0);
    qsizetype synopsisEnd = synopsisAt + 1;
    while (synopsisEnd < roff.size() && !roff[synopsisEnd].startsWith(QLatin1String(".SH ")))
        ++synopsisEnd;
    QStringList manForms;
    for (const QString &form : manText(roff.mid(synopsisAt + 1, synopsisEnd - synopsisAt - 1)))
        manForms.append(withoutSpacesAroundBars(form));
    // Where the page explains the commands.
    const QString explained = manText(roff.mid(synopsisEnd)).join(u' ');

    const QStringList usage = CommandLine::usage().split(u'\n');
    QStringList usageForms;
    qsizetype line = 0;
    for (; !usage[line].isEmpty(); ++line) {
        const QString form = QString(usage[line]).remove(QStringLiteral("usage:")).simplified();
        // A form too long for one line goes on under its verb.
        if (form.startsWith(QLatin1String("lumora")))
            usageForms.append(form);
        else
            usageForms.last() += u' ' + form;
    }
    for (QString &form : usageForms)
        form = withoutSpacesAroundBars(form);
    QCOMPARE(usageForms, manForms);

    // "  --for LENGTH   release after LENGTH": every option, by each of its names.
    static const QRegularExpression option(
        QStringLiteral(R"(^\s+(-[^ ,]+(?:, -[^ ,]+)*)( \S+)?  )"));
    int options = 0;
    for (; line < usage.size(); ++line) {
        const auto found = option.match(usage[line]);
        if (!found.hasMatch())
            continue;
        for (const QString &name : found.captured(1).split(QStringLiteral(", "))) {
            const QString spelt = name + found.captured(2);
            const QRegularExpression inText(QStringLiteral("(?<![\\w-])") +
                                            QRegularExpression::escape(spelt) +
                                            QStringLiteral("(?![\\w-])"));
            QVERIFY2(explained.contains(inText), qPrintable(spelt));
            ++options;
        }
    }
    QCOMPARE(options, 14);

    // And the usage fits a terminal of 80 columns.
    for (const QString &text : usage)
        QVERIFY2(text.size() <= 80, qPrintable(text));
}

void TestCommandLine::statusSaysWhatTheRulesDo_data() {
    using instance_message::Status;
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("line");

    Status held;
    held.active = true;
    held.keepDisplayOn = false;
    held.reason = QStringLiteral("rule");
    held.rule = QStringLiteral("render-job");
    QTest::newRow("held by a rule") << held << "Keeping awake while render-job runs";
    Status ended = held;
    ended.ruleEnded = true;
    QTest::newRow("its program ended moments ago")
        << ended << "Keeping awake a little longer: render-job ended";
    Status heldBack;
    heldBack.rule = QStringLiteral("render-job");
    heldBack.heldBack = QStringLiteral("the battery is at 19 %");
    QTest::newRow("held back by the battery")
        << heldBack << "Normal power policy: render-job runs, but the battery is at 19 %";
    Status fullScreen = heldBack;
    fullScreen.rule.reset();
    fullScreen.heldBack = QStringLiteral("the computer runs on battery");
    QTest::newRow("a full-screen window held back")
        << fullScreen
        << "Normal power policy: a window is full screen, but the computer runs on battery";
    Status paused = heldBack;
    paused.rulesPaused = true;
    QTest::newRow("paused wins over held back")
        << paused << "Normal power policy, rules paused until render-job ends";
}

void TestCommandLine::statusSaysWhatTheRulesDo() {
    QFETCH(instance_message::Status, status);
    QFETCH(QString, line);
    QCOMPARE(describeStatus(status), line);
}

QTEST_GUILESS_MAIN(TestCommandLine)

#include "tst_command_line.moc"
