/*
 * Carries out, inside the running Lumora, the requests that other starts of the program send, and
 * forms the reply to each. operator() sorts them by command; on and rules check the request, start
 * the change, wait for its outcome and then describe the state afresh through statusOf or rulesOf.
 * The application can close during a wait, so m_root is tested again before it is used after one.
 * Two commands reach past their reply: quit takes effect in delivered(), and an on that is still
 * under way can be taken back by withdraw(), which recognises it by m_onChoice.
 */
#include "instance_commands.h"

#include "lumora_app.h"
#include "process_watch.h"
#include "resident_window.h"

using namespace instance_message;
using namespace std::chrono;

namespace {

// Makes the change `request` asks for, if any: why it was refused, or nothing. The battery's
// two choices may come together, the level first; the first refusal ends it.
QCoro::Task<std::optional<QString>> apply(KeepAwakeRules *rules, RulesRequest request) {
    // The rules object can be destroyed while the battery level is being stored; the guard is then
    // null and the second choice is skipped.
    QPointer guard(rules);
    // Each of the first three changes ends the coroutine, so only the first one present is made. A
    // request with none falls through to nullopt, which lets a plain listing succeed.
    if (request.add) {
        auto stored = rules->addProgram(*request.add, request.keepDisplayOn);
        co_return co_await stored;
    }
    if (request.remove) {
        auto stored = rules->removeProgram(*request.remove);
        co_return co_await stored;
    }
    if (request.fullScreen) {
        auto stored = rules->setFullScreen(*request.fullScreen);
        co_return co_await stored;
    }
    // If a level of 20 is refused, onlyPluggedIn stays untouched; if only onlyPluggedIn is
    // refused, the level is already stored.
    if (request.batteryFloor) {
        auto stored = rules->setBatteryFloor(*request.batteryFloor);
        if (auto refused = co_await stored)
            co_return refused;
    }
    if (request.onlyPluggedIn && guard) {
        auto stored = rules->setOnlyPluggedIn(*request.onlyPluggedIn);
        co_return co_await stored;
    }
    co_return std::nullopt;
}

} // namespace

// Taken by value so that the coroutine keeps its own copy across waits; a reference could outlive
// the caller's object.
QCoro::Task<Reply> InstanceCommands::operator()(Request request) {
    if (request.command == QLatin1String(showCommand)) {
        // Showing succeeds even before there is a window: the wish is then kept in m_showAsked.
        if (m_root && m_root->residentWindow())
            m_root->residentWindow()->showWindow();
        else
            m_showAsked = true;
        co_return Reply::success();
    }
    // Tested before readiness, because the asking side repeats a request refused with
    // startingReason for up to 15 seconds, which is pointless for an unknown command. A command
    // added here also needs its own branch below, or it is answered with the status.
    const bool known = request.command == QLatin1String(onCommand) ||
                       request.command == QLatin1String(offCommand) ||
                       request.command == QLatin1String(statusCommand) ||
                       request.command == QLatin1String(rulesCommand) ||
                       request.command == QLatin1String(quitCommand);
    if (!known)
        co_return Reply::failure(unknownCommandReason(request.command));
    if (!m_root || !m_root->residentWindow())
        co_return Reply::failure(QString::fromLatin1(startingReason));
    // It ends once the answer has been read: see delivered().
    if (request.command == QLatin1String(quitCommand))
        co_return Reply::success();
    if (request.command == QLatin1String(onCommand)) {
        const auto asked = OnRequest::fromJson(request.arguments);
        if (!asked.ok())
            co_return Reply::failure(asked.reason());
        auto held = on(*asked.value());
        co_return co_await held;
    }
    if (request.command == QLatin1String(rulesCommand)) {
        const auto asked = RulesRequest::fromJson(request.arguments);
        if (!asked.ok())
            co_return Reply::failure(asked.reason());
        auto changed = rules(*asked.value());
        co_return co_await changed;
    }
    if (request.command == QLatin1String(offCommand)) {
        KeepAwakeController *const controller = m_root->controller();
        controller->setActive(false);
        // The status is read only after this wait, so the reply tells what came of switching off.
        auto released = controller->settled();
        co_await released;
        if (!m_root)
            co_return Reply::failure(QStringLiteral("Lumora is closing"));
    }
    co_return Reply::success(statusOf(*m_root, QDateTime::currentDateTime()).toJson());
}

QCoro::Task<Reply> InstanceCommands::on(OnRequest request) {
    const QDateTime now = QDateTime::currentDateTime();
    KeepAwakeController *const controller = m_root->controller();

    // Judged again on arrival, since time has passed since the arguments were read; a release time
    // equal to now counts as passed. All refusals come before the first change, so a refused
    // request alters nothing.
    if (request.releaseAt && *request.releaseAt <= now)
        co_return Reply::failure(QStringLiteral("the release time has passed"));
    if (request.releaseAt && !isWithinLongestHold(*request.releaseAt, now))
        co_return Reply::failure(QStringLiteral("on: releaseAt is more than 7 days away"));
    if (request.whilePid && !ProcessWatch::exists(*request.whilePid))
        co_return Reply::failure(QStringLiteral("there is no process %1").arg(*request.whilePid));
    const OneOffHold hold{request.forLength, request.releaseAt, request.whilePid};
    // Stored like the switch stores it; the value holds at once, the disk follows.
    if (request.keepDisplayOn)
        controller->chooseKeepDisplayOn(*request.keepDisplayOn);
    auto held = controller->holdOnce(hold);
    // Read after holdOnce has begun but before the wait: later, it could take in somebody else's
    // choice, and withdraw() would end a hold that is not this request's.
    m_onChoice = controller->choices();
    const bool ok = co_await held;
    // The controller pointer was taken before the wait, so it is used again only once m_root is
    // known to be there.
    if (!m_root)
        co_return Reply::failure(QStringLiteral("Lumora is closing"));
    if (!ok)
        co_return Reply::failure(controller->errorMessage().isEmpty()
                                     ? QStringLiteral("turned off before the lock was taken")
                                     : controller->errorMessage());
    co_return Reply::success(statusOf(*m_root, QDateTime::currentDateTime()).toJson());
}

QCoro::Task<Reply> InstanceCommands::rules(RulesRequest request) {
    KeepAwakeRules *const rules = m_root->rules();
    if (!rules)
        co_return Reply::failure(QStringLiteral("this Lumora has no rules"));
    auto change = apply(rules, request);
    const auto refused = co_await change;
    // The rules are fetched anew, as the earlier pointer may be stale; closing is reported ahead
    // of any refusal.
    if (!m_root || !m_root->rules())
        co_return Reply::failure(QStringLiteral("Lumora is closing"));
    if (refused)
        co_return Reply::failure(*refused);
    co_return Reply::success(rulesOf(*m_root->rules()).toJson());
}

void InstanceCommands::delivered(const QString &command) {
    if (command == QLatin1String(quitCommand) && m_root && m_root->residentWindow())
        m_root->residentWindow()->quit();
}

void InstanceCommands::withdraw(const Request &request) {
    if (request.command != QLatin1String(onCommand) || !m_root)
        return;
    KeepAwakeController *const controller = m_root->controller();
    // With m_onChoice at 4 and choices() now at 5, something was chosen since, and the hold is
    // left alone.
    if (controller->turningOn() && controller->choices() == m_onChoice)
        controller->endManualHold();
}

Status InstanceCommands::statusOf(const LumoraApp &root, const QDateTime &now) {
    const KeepAwakeController *const controller = root.controller();
    Status status;
    status.active = controller->isActive();
    // A rule's hold keeps the screen on as the rule says, whatever the switch.
    const auto reason = controller->reason();
    const bool forRule = reason == KeepAwakeController::Reason::rule ||
                         reason == KeepAwakeController::Reason::fullScreen;
    status.keepDisplayOn = forRule ? controller->holdsDisplay() : controller->keepDisplayOn();
    // keepDisplayOn was set just above, so it can be dereferenced. displayHeld stays unset when no
    // screen hold is wanted, which describeStatus reads as no complaint.
    if (controller->isActive() && *status.keepDisplayOn)
        status.displayHeld = controller->displayHeld();
    if (const auto remaining = controller->remaining()) {
        // Fractions are dropped: 90.8 seconds left are reported as 90.
        const qint64 left = duration_cast<seconds>(*remaining).count();
        // A hold until a time ends at that moment; a countdown, the time left from now.
        const QDateTime releaseAt = controller->releaseAt().value_or(now.addSecs(left));
        // The moment stays the same, written with the present UTC offset: at +01:00, 12:00 UTC
        // becomes 13:00+01:00.
        status.releaseAt = releaseAt.toOffsetFromUtc(now.offsetFromUtc());
        status.remainingSeconds = left;
    }
    status.whilePid = controller->whilePid();
    if (reason != KeepAwakeController::Reason::none)
        status.reason = KeepAwakeController::reasonName(reason);
    if (const QString rule = controller->rule(); !rule.isEmpty())
        status.rule = rule;
    status.rulesPaused = controller->rulesPaused();
    status.ruleEnded = controller->ruleEnded();
    // An empty text becomes a missing value, because describeStatus takes the mere presence of
    // heldBack as being held back.
    if (const QString why = controller->heldBack(); !why.isEmpty())
        status.heldBack = why;
    if (controller->pending() == KeepAwakeController::Pending::turningOn)
        status.pending = Status::Pending::on;
    else if (controller->pending() == KeepAwakeController::Pending::turningOff)
        status.pending = Status::Pending::off;
    return status;
}

RulesState InstanceCommands::rulesOf(const KeepAwakeRules &rules) {
    // Matched by position alone, so the order must follow the fields of RulesState.
    return {rules.programs(),     rules.fullScreen(),    rules.fullScreenApplies(),
            rules.batteryFloor(), rules.onlyPluggedIn(), rules.batteryApplies()};
}
