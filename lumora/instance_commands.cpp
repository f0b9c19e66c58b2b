#include "instance_commands.h"

#include "lumora_app.h"
#include "process_watch.h"
#include "resident_window.h"

#include <QJsonValue>

#include <cmath>

using namespace instance_message;
using namespace std::chrono;

Reply InstanceCommands::operator()(const Request &request) {
    if (request.command == QLatin1String(showCommand)) {
        if (m_root && m_root->residentWindow())
            m_root->residentWindow()->showWindow();
        else
            m_showAsked = true;
        return Reply::success();
    }
    const bool known = request.command == QLatin1String(onCommand) ||
                       request.command == QLatin1String(offCommand) ||
                       request.command == QLatin1String(statusCommand);
    if (!known)
        return Reply::failure(QStringLiteral("unknown command \"%1\"").arg(request.command));
    if (!m_root || !m_root->residentWindow())
        return Reply::failure(QString::fromLatin1(startingReason));
    if (request.command == QLatin1String(onCommand))
        return on(request.arguments);
    if (request.command == QLatin1String(offCommand))
        m_root->controller()->setActive(false);
    return Reply::success(statusOf(*m_root, QDateTime::currentDateTime()));
}

Reply InstanceCommands::on(const QJsonObject &arguments) {
    const QDateTime now = QDateTime::currentDateTime();
    KeepAwakeController *const controller = m_root->controller();

    const QJsonValue display = arguments.value(QLatin1String("keepDisplayOn"));
    const QJsonValue releaseAt = arguments.value(QLatin1String("releaseAt"));
    const QJsonValue whilePid = arguments.value(QLatin1String("whilePid"));
    if (!(display.isUndefined() || display.isBool()) ||
        !(releaseAt.isUndefined() || releaseAt.isString()) ||
        !(whilePid.isUndefined() || whilePid.isDouble()))
        return Reply::failure(QStringLiteral("on: a member of the wrong kind"));

    std::optional<seconds> length;
    if (releaseAt.isString()) {
        const QDateTime at = QDateTime::fromString(releaseAt.toString(), Qt::ISODateWithMs);
        if (!at.isValid())
            return Reply::failure(QStringLiteral("on: releaseAt is not a date and time"));
        // Whole seconds, rounded up, so that the lock is never released early.
        const double left = std::ceil(double(now.msecsTo(at)) / 1000.0);
        if (left <= 0)
            return Reply::failure(QStringLiteral("the release time has passed"));
        length = seconds(qint64(left));
    }
    std::optional<qint64> pid;
    if (whilePid.isDouble()) {
        const double value = whilePid.toDouble();
        if (value < 1 || value > 4194304 || std::floor(value) != value)
            return Reply::failure(QStringLiteral("on: whilePid is not a process id"));
        pid = qint64(value);
        if (!ProcessWatch::exists(*pid))
            return Reply::failure(QStringLiteral("there is no process %1").arg(*pid));
    }
    // Stored like the switch stores it; the value holds at once, the disk follows.
    if (display.isBool())
        controller->chooseKeepDisplayOn(display.toBool());
    if (!controller->holdOnce(length, pid))
        return Reply::failure(controller->errorMessage());
    return Reply::success(statusOf(*m_root, now));
}

QJsonObject InstanceCommands::statusOf(const LumoraApp &root, const QDateTime &now) {
    const KeepAwakeController *const controller = root.controller();
    const auto remaining = controller->remaining();
    const auto pid = controller->whilePid();
    const qint64 left = remaining ? duration_cast<seconds>(*remaining).count() : 0;
    return {
        {QStringLiteral("active"), controller->isActive()},
        {QStringLiteral("keepDisplayOn"), controller->keepDisplayOn()},
        {QStringLiteral("releaseAt"),
         remaining
             ? QJsonValue(
                   now.addSecs(left).toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate))
             : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("remainingSeconds"), remaining ? QJsonValue(left) : QJsonValue::Null},
        {QStringLiteral("whilePid"), pid ? QJsonValue(*pid) : QJsonValue::Null},
    };
}
