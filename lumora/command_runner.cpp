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
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <cstdio>

using namespace instance_message;
using namespace std::chrono_literals;

namespace {

// How long a running Lumora has to answer, and a new one to start and answer.
constexpr auto answerLimit = 5s;
constexpr auto startLimit = 30s;

void print(FILE *stream, const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int fail(const QString &reason) {
    print(stderr, QStringLiteral("lumora: %1\n").arg(reason));
    return 1;
}

// Whether the Lumora asked answered that its window is not there yet.
bool stillStarting(const Fallible<Reply> &reply) {
    return reply.ok() && !reply.value()->ok &&
           reply.value()->error == QLatin1String(startingReason);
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
    const QDeadlineTimer deadline(startLimit);
    while (!deadline.hasExpired()) {
        if (!ProcessWatch::exists(pid) && !address.isClaimed())
            return Fallible<Reply>::failure(
                QStringLiteral("Lumora ended as it started (is there a display?)"));
        auto reply = askRunningInstance(address.channel, request, 500ms);
        if (reply.ok() && !stillStarting(reply))
            return reply;
        QThread::msleep(100);
    }
    return Fallible<Reply>::failure(QStringLiteral("the new Lumora did not answer in time"));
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

int on(const CommandLine &line, const InstanceAddress &address) {
    QJsonObject arguments;
    if (line.keepDisplayOn)
        arguments.insert(QStringLiteral("keepDisplayOn"), *line.keepDisplayOn);
    if (line.releaseAt)
        arguments.insert(QStringLiteral("releaseAt"), line.releaseAt->toString(Qt::ISODateWithMs));
    if (line.whilePid)
        arguments.insert(QStringLiteral("whilePid"), *line.whilePid);
    const Request request{QString::fromLatin1(onCommand), arguments};
    const auto reply = address.isClaimed() ? ask(address, request) : startAndAsk(address, request);
    if (!reply.ok())
        return fail(reply.reason());
    if (!reply.value()->ok)
        return fail(reply.value()->error);
    print(stdout, describeStatus(reply.value()->answer) + u'\n');
    return 0;
}

int offOrStatus(const CommandLine &line, const InstanceAddress &address) {
    QJsonObject status{{QStringLiteral("active"), false}};
    if (address.isClaimed()) {
        const QString command = QString::fromLatin1(
            line.action == CommandLine::Action::off ? offCommand : statusCommand);
        const auto reply = ask(address, {command, {}});
        if (!reply.ok())
            return fail(reply.reason());
        if (!reply.value()->ok)
            return fail(reply.value()->error);
        status = reply.value()->answer;
    } else {
        // No Lumora runs: nothing holds the lock.
        for (const auto key : {"keepDisplayOn", "releaseAt", "remainingSeconds", "whilePid"})
            status.insert(QLatin1String(key), QJsonValue::Null);
    }
    if (line.json)
        print(stdout,
              QString::fromUtf8(QJsonDocument(status).toJson(QJsonDocument::Compact)) + u'\n');
    else
        print(stdout, describeStatus(status) + u'\n');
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
    print(stderr, QStringLiteral("lumora: %1\n%2").arg(reason, CommandLine::usage()));
    return 2;
}

QString describeStatus(const QJsonObject &status) {
    if (!status.value(QLatin1String("active")).toBool())
        return StatusWording::title(false);
    QStringList parts{StatusWording::title(true)};
    if (status.value(QLatin1String("keepDisplayOn")).toBool())
        parts.append(QStringLiteral("screen on too"));
    QStringList releases;
    if (const QJsonValue left = status.value(QLatin1String("remainingSeconds")); left.isDouble())
        releases.append(QStringLiteral("in ") +
                        StatusWording::formatRemaining(std::chrono::seconds(left.toInteger())));
    if (const QJsonValue pid = status.value(QLatin1String("whilePid")); pid.isDouble())
        releases.append(QStringLiteral("when process %1 ends").arg(pid.toInteger()));
    if (!releases.isEmpty())
        parts.append(QStringLiteral("releases ") + releases.join(QStringLiteral(" or ")));
    return parts.join(QStringLiteral(", "));
}

int runCommandLine(const CommandLine &line) {
    switch (line.action) {
    case CommandLine::Action::help:
        print(stdout, CommandLine::usage());
        return 0;
    case CommandLine::Action::version:
        print(stdout, QStringLiteral("Lumora %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    case CommandLine::Action::on:
        return on(line, InstanceAddress::forThisUser());
    case CommandLine::Action::off:
    case CommandLine::Action::status:
        return offOrStatus(line, InstanceAddress::forThisUser());
    case CommandLine::Action::run:
        return runWhileAwake(line.command, line.keepDisplayOn.value_or(false));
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
