#include "instance_commands.h"

#include "lumora_app.h"
#include "process_watch.h"
#include "resident_window.h"

#include <QJsonValue>

#include <cmath>

using namespace instance_message;
using namespace std::chrono;

QCoro::Task<Reply> InstanceCommands::operator()(Request request) {
    if (request.command == QLatin1String(showCommand)) {
        if (m_root && m_root->residentWindow())
            m_root->residentWindow()->showWindow();
        else
            m_showAsked = true;
        co_return Reply::success();
    }
    const bool known = request.command == QLatin1String(onCommand) ||
                       request.command == QLatin1String(offCommand) ||
                       request.command == QLatin1String(statusCommand);
    if (!known)
        co_return Reply::failure(QStringLiteral("unknown command \"%1\"").arg(request.command));
    if (!m_root || !m_root->residentWindow())
        co_return Reply::failure(QString::fromLatin1(startingReason));
    if (request.command == QLatin1String(onCommand)) {
        auto held = on(request.arguments);
        co_return co_await held;
    }
    if (request.command == QLatin1String(offCommand)) {
        KeepAwakeController *const controller = m_root->controller();
        controller->setActive(false);
        auto released = controller->settled();
        co_await released;
        if (!m_root)
            co_return Reply::failure(QStringLiteral("Lumora is closing"));
    }
    co_return Reply::success(statusOf(*m_root, QDateTime::currentDateTime()));
}

QCoro::Task<Reply> InstanceCommands::on(QJsonObject arguments) {
    const QDateTime now = QDateTime::currentDateTime();
    KeepAwakeController *const controller = m_root->controller();

    const QJsonValue display = arguments.value(QLatin1String("keepDisplayOn"));
    const QJsonValue forSeconds = arguments.value(QLatin1String("forSeconds"));
    const QJsonValue releaseAt = arguments.value(QLatin1String("releaseAt"));
    const QJsonValue whilePid = arguments.value(QLatin1String("whilePid"));
    if (!(display.isUndefined() || display.isBool()) ||
        !(forSeconds.isUndefined() || forSeconds.isDouble()) ||
        !(releaseAt.isUndefined() || releaseAt.isString()) ||
        !(whilePid.isUndefined() || whilePid.isDouble()))
        co_return Reply::failure(QStringLiteral("on: a member of the wrong kind"));

    OneOffHold hold;
    if (forSeconds.isDouble()) {
        const double value = forSeconds.toDouble();
        if (value < 1 || value > double(longestHold.count()) || std::floor(value) != value)
            co_return Reply::failure(QStringLiteral("on: forSeconds is not a length"));
        hold.length = seconds(qint64(value));
    }
    if (releaseAt.isString()) {
        const QDateTime at = QDateTime::fromString(releaseAt.toString(), Qt::ISODateWithMs);
        // Without its offset the moment would be read in this process's time zone.
        if (!at.isValid() || at.timeSpec() == Qt::LocalTime)
            co_return Reply::failure(
                QStringLiteral("on: releaseAt is not a date and time with its offset"));
        if (at <= now)
            co_return Reply::failure(QStringLiteral("the release time has passed"));
        if (now.secsTo(at) > longestHold.count())
            co_return Reply::failure(QStringLiteral("on: releaseAt is more than 7 days away"));
        hold.releaseAt = at;
    }
    if (whilePid.isDouble()) {
        const double value = whilePid.toDouble();
        if (value < 1 || value > 4194304 || std::floor(value) != value)
            co_return Reply::failure(QStringLiteral("on: whilePid is not a process id"));
        hold.whilePid = qint64(value);
        if (!ProcessWatch::exists(*hold.whilePid))
            co_return Reply::failure(QStringLiteral("there is no process %1").arg(*hold.whilePid));
    }
    // Stored like the switch stores it; the value holds at once, the disk follows.
    if (display.isBool())
        controller->chooseKeepDisplayOn(display.toBool());
    auto held = controller->holdOnce(hold);
    const bool ok = co_await held;
    if (!m_root)
        co_return Reply::failure(QStringLiteral("Lumora is closing"));
    if (!ok)
        co_return Reply::failure(controller->errorMessage().isEmpty()
                                     ? QStringLiteral("turned off before the lock was taken")
                                     : controller->errorMessage());
    co_return Reply::success(statusOf(*m_root, QDateTime::currentDateTime()));
}

QJsonObject InstanceCommands::statusOf(const LumoraApp &root, const QDateTime &now) {
    const KeepAwakeController *const controller = root.controller();
    const auto remaining = controller->remaining();
    const auto pid = controller->whilePid();
    const qint64 left = remaining ? duration_cast<seconds>(*remaining).count() : 0;
    // A hold until a time ends at that moment; a countdown, the time left from now.
    const QDateTime releaseAt = controller->releaseAt().value_or(now.addSecs(left));
    QJsonValue pending(QJsonValue::Null);
    if (controller->pending() == KeepAwakeController::Pending::turningOn)
        pending = QStringLiteral("on");
    else if (controller->pending() == KeepAwakeController::Pending::turningOff)
        pending = QStringLiteral("off");
    return {
        {QStringLiteral("active"), controller->isActive()},
        {QStringLiteral("keepDisplayOn"), controller->keepDisplayOn()},
        {QStringLiteral("releaseAt"),
         remaining
             ? QJsonValue(releaseAt.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate))
             : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("remainingSeconds"), remaining ? QJsonValue(left) : QJsonValue::Null},
        {QStringLiteral("whilePid"), pid ? QJsonValue(*pid) : QJsonValue::Null},
        {QStringLiteral("pending"), pending},
    };
}
