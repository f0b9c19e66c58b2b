#include "command_runner.h"

#include "build_info.h"
#include "instance_address.h"
#include "instance_client.h"
#include "process_watch.h"
#include "run_while_awake.h"
#include "sign_in_start.h"
#include "status_wording.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace instance_message;
using namespace std::chrono_literals;

namespace {

// How long a running Lumora has to answer, and a new one to start and answer. An answer may
// wait for the wake lock's system: up to four calls of BusService::callTimeoutMs each.
constexpr auto answerLimit = 15s;
constexpr auto startLimit = 30s;

bool isTerminal(FILE *stream) {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

void print(FILE *stream, const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// What follows a usage error.
constexpr char usageHint[] = "Run \"lumora --help\" for the commands and their options.";

int fail(const QString &reason) {
    print(stderr, QStringLiteral("lumora: %1\n").arg(reason));
    return 1;
}

// Whether the Lumora asked answered that its window is not there yet.
bool stillStarting(const Fallible<Reply> &reply) {
    return reply.ok() && !reply.value()->ok &&
           reply.value()->error == QLatin1String(startingReason);
}

// Asks the running Lumora, waiting a little while it is still starting.
Fallible<Reply> ask(const InstanceAddress &address, const Request &request) {
    const QDeadlineTimer deadline(answerLimit);
    for (;;) {
        auto reply = askRunningInstance(address.channel, request, answerLimit);
        if (!stillStarting(reply) || deadline.hasExpired())
            return reply;
        QThread::msleep(100);
    }
}

// Starts a Lumora in the notification area and waits until it answers `request`.
Fallible<Reply> startAndAsk(const InstanceAddress &address, const Request &request) {
    // It outlives this process: it must not hold this process's output open, or a caller
    // reading it to the end, as $(lumora on) does, would wait for as long as Lumora runs.
    QProcess lumora;
    lumora.setProgram(QCoreApplication::applicationFilePath());
    lumora.setArguments({QStringLiteral("--hidden")});
    lumora.setStandardInputFile(QProcess::nullDevice());
    lumora.setStandardOutputFile(QProcess::nullDevice());
    lumora.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!lumora.startDetached(&pid))
        return Fallible<Reply>::failure(QStringLiteral("cannot start Lumora"));
    // Until it is ready it is asked for its status alone, which may be asked again and again:
    // the request itself goes once, since adding a rule twice is not adding it once.
    const Request ready{QString::fromLatin1(statusCommand), {}};
    const QDeadlineTimer deadline(startLimit);
    while (!deadline.hasExpired()) {
        if (!ProcessWatch::exists(pid) && !address.isClaimed())
            return Fallible<Reply>::failure(
                QStringLiteral("Lumora ended as it started (is there a display?)"));
        const auto reply = askRunningInstance(address.channel, ready, 500ms);
        if (reply.ok() && !stillStarting(reply))
            return ask(address, request);
        QThread::msleep(100);
    }
    return Fallible<Reply>::failure(QStringLiteral("the new Lumora did not answer in time"));
}

// The state in a reply to on, off or status, or the reason there is none.
Fallible<Status> statusIn(const Fallible<Reply> &reply) {
    if (!reply.ok())
        return Fallible<Status>::failure(reply.reason());
    if (!reply.value()->ok)
        return Fallible<Status>::failure(reply.value()->error);
    return Status::fromJson(reply.value()->answer);
}

int on(const CommandLine &line, const InstanceAddress &address) {
    const OnRequest asked{line.keepDisplayOn, line.length, line.releaseAt, line.whilePid};
    const Request request{QString::fromLatin1(onCommand), asked.toJson()};
    const auto status =
        statusIn(address.isClaimed() ? ask(address, request) : startAndAsk(address, request));
    if (!status.ok())
        return fail(status.reason());
    print(stdout, describeStatus(*status.value()) + u'\n');
    return 0;
}

int offOrStatus(const CommandLine &line, const InstanceAddress &address) {
    // No Lumora runs: nothing holds the lock.
    Status status;
    if (address.isClaimed()) {
        const QString command = QString::fromLatin1(
            line.action == CommandLine::Action::off ? offCommand : statusCommand);
        const auto answered = statusIn(ask(address, {command, {}}));
        if (!answered.ok())
            return fail(answered.reason());
        status = *answered.value();
    }
    if (line.json)
        print(stdout,
              QString::fromUtf8(QJsonDocument(status.toJson()).toJson(QJsonDocument::Compact)) +
                  u'\n');
    else
        print(stdout, describeStatus(status) + u'\n');
    return 0;
}

// Asks the running Lumora to end, and waits until it has.
int quit(const InstanceAddress &address) {
    if (!address.isClaimed()) {
        print(stdout, QStringLiteral("Lumora is not running\n"));
        return 0;
    }
    const auto reply = ask(address, {QString::fromLatin1(quitCommand), {}});
    if (!reply.ok())
        return fail(reply.reason());
    if (!reply.value()->ok)
        return fail(reply.value()->error);
    const QDeadlineTimer deadline(answerLimit);
    while (address.isClaimed()) {
        if (deadline.hasExpired())
            return fail(QStringLiteral("Lumora was asked to quit but is still running"));
        QThread::msleep(50);
    }
    print(stdout, QStringLiteral("Lumora has quit\n"));
    return 0;
}

// What `topic` is now, as rules and battery print it.
QString describeRules(const RulesState &rules, CommandLine::Topic topic) {
    QString text;
    switch (topic) {
    case CommandLine::Topic::programs:
        // One rule a line, as `rules add` takes it.
        for (const ProgramRule &rule : rules.programs)
            text += rule.name +
                    (rule.keepDisplayOn ? QStringLiteral(" --display\n") : QStringLiteral("\n"));
        break;
    case CommandLine::Topic::fullScreen:
        text = rules.fullScreenApplies || rules.fullScreen
                   ? QStringLiteral("full screen: %1\n")
                         .arg(rules.fullScreen ? QStringLiteral("on") : QStringLiteral("off"))
                   : QStringLiteral("full screen: off (this desktop does not let Lumora see "
                                    "full-screen windows)\n");
        break;
    case CommandLine::Topic::battery:
        text = QStringLiteral("stop below: %1\nonly while plugged in: %2\n")
                   .arg(rules.batteryFloor == 0 ? QStringLiteral("never")
                                                : QStringLiteral("%1 %").arg(rules.batteryFloor),
                        rules.onlyPluggedIn ? QStringLiteral("on") : QStringLiteral("off"));
        if (!rules.batteryApplies)
            text += QStringLiteral("(this computer has no battery: neither applies)\n");
        break;
    }
    return text;
}

int rules(const CommandLine &line, const InstanceAddress &address) {
    const Request request{QString::fromLatin1(rulesCommand), line.rulesChange.toJson()};
    const auto reply = address.isClaimed() ? ask(address, request) : startAndAsk(address, request);
    if (!reply.ok())
        return fail(reply.reason());
    if (!reply.value()->ok)
        return fail(reply.value()->error);
    const auto state = RulesState::fromJson(reply.value()->answer);
    if (!state.ok())
        return fail(state.reason());
    // A person at a terminal who asks for the rules is told all of them, and that there are no
    // programs when there are none; a script reads the programs alone, one a line.
    const bool shown = line.topic == CommandLine::Topic::programs &&
                       line.rulesChange.toJson().isEmpty() && isTerminal(stdout);
    if (!shown) {
        print(stdout, describeRules(*state.value(), line.topic));
        return 0;
    }
    const QString programs = describeRules(*state.value(), CommandLine::Topic::programs);
    print(stdout,
          (programs.isEmpty() ? QStringLiteral("no programs (lumora rules add NAME adds one)\n")
                              : programs) +
              describeRules(*state.value(), CommandLine::Topic::fullScreen) +
              describeRules(*state.value(), CommandLine::Topic::battery));
    return 0;
}

} // namespace

void setUpCommandLineProcess() {
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

Fallible<CommandLine> readCommandLine(const QStringList &arguments) {
    return CommandLine::parse(arguments, QDateTime::currentDateTime(), ProcessWatch::exists);
}

int usageError(const QString &reason) {
    // The one mistake, where the eye is; the whole usage is a command away.
    print(stderr, QStringLiteral("lumora: %1\n%2\n").arg(reason, QLatin1String(usageHint)));
    return 2;
}

QString describeStatus(const Status &status) {
    if (status.pending != Status::Pending::none)
        return StatusWording::pendingTitle(status.pending == Status::Pending::on);
    if (!status.active) {
        if (status.rulesPaused)
            return StatusWording::pausedTitle(status.rule.value_or(QString()));
        if (status.heldBack)
            return StatusWording::heldBackTitle(status.rule.value_or(QString()), *status.heldBack);
        return StatusWording::title(false);
    }
    const bool forRule =
        status.reason == QLatin1String("rule") || status.reason == QLatin1String("fullScreen");
    QStringList parts{forRule ? StatusWording::ruleReason(
                                    status.rule.value_or(QString()),
                                    status.reason == QLatin1String("fullScreen"), status.ruleEnded)
                              : StatusWording::title(true)};
    if (status.keepDisplayOn.value_or(false))
        parts.append(status.displayHeld.value_or(true)
                         ? QStringLiteral("screen on too")
                         : QStringLiteral("this desktop cannot keep the screen on"));
    QStringList releases;
    if (status.remainingSeconds)
        releases.append(QStringLiteral("in ") + StatusWording::formatRemaining(std::chrono::seconds(
                                                    *status.remainingSeconds)));
    if (status.whilePid)
        releases.append(QStringLiteral("when process %1 ends").arg(*status.whilePid));
    if (!releases.isEmpty())
        parts.append(QStringLiteral("releases ") + releases.join(QStringLiteral(" or ")));
    return parts.join(QStringLiteral(", "));
}

// Whether `action` is carried out by the running Lumora (or one it starts).
bool asksLumora(CommandLine::Action action) {
    using Action = CommandLine::Action;
    return action == Action::on || action == Action::off || action == Action::status ||
           action == Action::rules || action == Action::battery || action == Action::quit;
}

int runCommandLine(const CommandLine &line) {
    const InstanceAddress address =
        asksLumora(line.action) ? InstanceAddress::forThisUser() : InstanceAddress{};
    // Without a folder of the user's own there is no channel: no Lumora can be asked, and "not
    // running" would be a guess. Why there is none has been logged.
    if (asksLumora(line.action) && address.channel.isEmpty())
        return fail(
            QStringLiteral("cannot reach Lumora: there is no private folder for its channel"));
    switch (line.action) {
    case CommandLine::Action::help:
        print(stdout, CommandLine::usage());
        return 0;
    case CommandLine::Action::version:
        print(stdout, QStringLiteral("Lumora %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    case CommandLine::Action::on:
        return on(line, address);
    case CommandLine::Action::off:
    case CommandLine::Action::status:
        return offOrStatus(line, address);
    case CommandLine::Action::run:
        return runWhileAwake(line.command, line.keepDisplayOn.value_or(false));
    case CommandLine::Action::rules:
    case CommandLine::Action::battery:
        return rules(line, address);
    case CommandLine::Action::quit:
        return quit(address);
    case CommandLine::Action::autostart:
        if (const QString failure = SignInStart::setOn(line.signInStart); !failure.isEmpty())
            return fail(failure);
        print(stdout, SignInStart::isOn()
                          ? QStringLiteral("Lumora starts when you sign in\n")
                          : QStringLiteral("Lumora does not start when you sign in\n"));
        return 0;
    case CommandLine::Action::window:
    case CommandLine::Action::hidden:
        break;
    }
    return 2;
}
