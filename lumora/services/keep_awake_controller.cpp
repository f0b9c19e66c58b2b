/*
 * Turns the user's choices and the watches' readings into one wanted state, and brings the wake
 * lock to it in a single coroutine loop, settle(). Choices are recorded in flags first;
 * requestSettle() then starts the loop unless it runs already, and the loop reads the flags afresh
 * after each answer. One timer serves three kinds of countdown: plain ticks, a time on the clock
 * and a length on the monotonic clock. Coroutines that use the object after a wait check first
 * that it still exists.
 */
#include "keep_awake_controller.h"

#include "execution_state_lock.h"
#include "wake_lock_log.h"

#include <QPointer>

#include <algorithm>
#include <utility>

using namespace std::chrono;
using namespace std::chrono_literals;

KeepAwakeController::KeepAwakeController(std::unique_ptr<WakeLock> lock, milliseconds tickInterval,
                                         QObject *parent)
    : KeepAwakeController(std::move(lock), SystemWording(), tickInterval, parent) {}

KeepAwakeController::KeepAwakeController(std::unique_ptr<WakeLock> lock, SystemWording wording,
                                         milliseconds tickInterval, QObject *parent)
    : QObject(parent), m_lock(std::move(lock)), m_wording(wording), m_tickInterval(tickInterval),
      m_now([] { return QDateTime::currentDateTimeUtc(); }) {
    // A plain countdown takes off a full second at each tick, so the deviation of a coarse timer,
    // up to 5 % of the interval, would go into the real length of the hold.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(tickInterval);
    connect(&m_timer, &QTimer::timeout, this, &KeepAwakeController::tick);
    QPointer guard(this);
    // The listener keeps a QPointer, so a report after the controller's end does nothing. Reports
    // that come while no lock is held, or that change nothing, emit no signal.
    m_lock->setDisplayListener([guard](bool displayHeld) {
        if (!guard || !guard->m_isActive || displayHeld == guard->m_displayHeld)
            return;
        guard->m_displayHeld = displayHeld;
        emit guard->changed();
    });
}

KeepAwakeController::KeepAwakeController(KeepAwakeService service, milliseconds tickInterval,
                                         QObject *parent)
    : KeepAwakeController(std::make_unique<ExecutionStateLock>(std::move(service)), tickInterval,
                          parent) {}

KeepAwakeController::KeepAwakeController(KeepAwakeService service, SystemWording wording,
                                         milliseconds tickInterval, QObject *parent)
    : KeepAwakeController(std::make_unique<ExecutionStateLock>(std::move(service)), wording,
                          tickInterval, parent) {}

KeepAwakeController::~KeepAwakeController() = default;

QVariantList KeepAwakeController::durations() {
    QVariantList list;
    for (const auto value : KeepAwakeDuration::values)
        list.append(QVariant::fromValue(KeepAwakeDuration(value)));
    return list;
}

// A running countdown keeps its timer: the new clock is first asked at the next checkClock().
void KeepAwakeController::setClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
}

QCoro::Task<> KeepAwakeController::init() {
    auto obtain = TamselPreferenceStore::obtainFor(this);
    auto prefs = co_await obtain;
    // Null when this object was destroyed meanwhile.
    if (!prefs)
        co_return;
    m_prefs = std::move(prefs);
    // Without a stored value the display is kept on and the theme counts as not initialised, while
    // the duration keeps the value it has.
    m_keepDisplayOn = m_prefs->readBool(QString::fromLatin1(keepDisplayOnKey)).value_or(true);
    m_themeInitialised =
        m_prefs->readBool(QString::fromLatin1(themeInitialisedKey)).value_or(false);
    if (const auto stored = m_prefs->readText(QString::fromLatin1(autoReleaseDurationKey)))
        m_duration = KeepAwakeDuration::fromName(*stored);
    emit changed();
}

void KeepAwakeController::toggle() {
    // Goes by what is wanted, not by what is held: a second toggle while the lock is still being
    // taken turns it off again.
    setActive(!wanted());
}

void KeepAwakeController::setActive(bool active) {
    if (!active && ruleHolds()) {
        // The user's "Turn off" wins over a matching rule until nothing matches.
        m_rulesPaused = true;
        // Pausing the rules is not enough: a hold of the user's own would still make wanted()
        // true.
        m_wantActive = false;
        ++m_choices;
        requestSettle();
        return;
    }
    // Refused before anything is recorded: m_wantActive stays false, so the lock is not taken
    // later when the watch allows it again.
    if (active && !m_wantActive) {
        if (const auto why = forbidden()) {
            m_errorMessage = SystemWording::forbidden(*why);
            qCInfo(wakeLockLog).noquote() << "wake lock not taken:" << m_errorMessage;
            emit changed();
            return;
        }
    }
    // Repeating a choice neither counts in m_choices nor restarts the countdown.
    if (active == m_wantActive)
        return;
    m_wantActive = active;
    ++m_choices;
    // Held already for a rule: the user's own hold starts its countdown now.
    if (active && m_isActive)
        startCountdown();
    requestSettle();
}

void KeepAwakeController::pauseRules(bool paused) {
    // A pause needs a match to end with, since watchChanged() lifts it as soon as nothing matches.
    if (paused == m_rulesPaused || (paused && !ruleMatch()))
        return;
    m_rulesPaused = paused;
    requestSettle();
}

void KeepAwakeController::endManualHold() {
    m_wantActive = false;
    ++m_choices;
    // Cleared here and not left to lockReleased(), which does not run when a matching rule keeps
    // the lock.
    stopCountdown();
    endOneOffHold();
    requestSettle();
}

void KeepAwakeController::addWatch(AwakeWatch *watch) {
    m_watches.emplace_back(watch);
    connect(watch, &AwakeWatch::readingChanged, this, &KeepAwakeController::watchChanged);
    // A watch that matches already takes effect now, not at its next signal.
    watchChanged();
}

std::optional<AwakeWatch::Reading> KeepAwakeController::ruleMatch() const {
    for (const auto &watch : m_watches) {
        // A watch destroyed meanwhile leaves a null pointer behind and is passed over.
        if (!watch || watch->kind() != AwakeWatch::Kind::keeps)
            continue;
        if (auto reading = watch->reading(); reading.matches)
            return reading;
    }
    return std::nullopt;
}

std::optional<QString> KeepAwakeController::forbidden() const {
    for (const auto &watch : m_watches) {
        if (!watch || watch->kind() != AwakeWatch::Kind::forbids)
            continue;
        if (auto reading = watch->reading(); reading.matches)
            return reading.why;
    }
    return std::nullopt;
}

bool KeepAwakeController::wanted() const {
    return !forbidden() && (m_wantActive || ruleHolds());
}

void KeepAwakeController::watchChanged() {
    // The user's pause and the system's refusal both belong to the current match, so the next one
    // starts afresh.
    if (!ruleMatch()) {
        m_rulesPaused = false;
        m_ruleRefused = false;
    }
    const auto why = forbidden();
    // Acts only on the step from allowed to forbidden. A battery watch going from 19 % to 18 %
    // comes here twice but releases and signals once.
    if (why && !m_forbidden) {
        // A lock still on its way counts as held: once it is granted, settle() finds it unwanted
        // and releases it.
        const bool held = m_isActive || m_pending == Pending::turningOn;
        // A hold of the user's own stays released; the rules take the lock again once the
        // watch allows it.
        if (m_wantActive) {
            m_wantActive = false;
            ++m_choices;
        }
        if (held) {
            qCInfo(wakeLockLog).noquote() << "wake lock released:" << *why;
            // Sent before requestSettle(), so the lock is still held or on its way while the slots
            // run.
            emit releasedFor(*why);
        }
    }
    m_forbidden = why.has_value();
    requestSettle();
}

KeepAwakeController::Reason KeepAwakeController::reason() const {
    if (!m_isActive)
        return Reason::none;
    if (m_wantActive)
        return m_watch ? Reason::process : Reason::manual;
    if (ruleHolds())
        return ruleIsFullScreen() ? Reason::fullScreen : Reason::rule;
    // Reached while the lock is still held but its cause has gone, as during a slow release.
    return Reason::manual;
}

QString KeepAwakeController::reasonName(Reason reason) {
    switch (reason) {
    case Reason::none:
        break;
    case Reason::manual:
        return QStringLiteral("manual");
    case Reason::process:
        return QStringLiteral("process");
    case Reason::rule:
        return QStringLiteral("rule");
    case Reason::fullScreen:
        return QStringLiteral("fullScreen");
    }
    return {};
}

bool KeepAwakeController::ruleEnded() const {
    const auto match = ruleMatch();
    // ruleHolds() has to come before the dereference: it is false where nothing matches and
    // `match` is empty.
    return m_isActive && !m_wantActive && ruleHolds() && match->ended;
}

QString KeepAwakeController::heldBack() const {
    if (m_isActive || m_rulesPaused || m_pending != Pending::none || !ruleMatch())
        return {};
    return forbidden().value_or(QString());
}

QString KeepAwakeController::rule() const {
    const auto match = ruleMatch();
    return match ? match->name : QString();
}

bool KeepAwakeController::ruleIsFullScreen() const {
    const auto match = ruleMatch();
    // The empty name is the only mark of a full-screen match, so a program's reading must carry a
    // name.
    return match && match->name.isEmpty();
}

bool KeepAwakeController::holdsDisplay() const {
    return m_isActive && m_heldScope == WakeLock::Scope::systemAndDisplay;
}

void KeepAwakeController::requestSettle() {
    // The running loop reads the choices again after its answer; a second loop would send requests
    // beside it.
    if (m_settling)
        return;
    // Runs to its end by itself; the object's own guard covers its destruction.
    settle();
}

// Suspends while settle() runs; settle() resumes it when done.
struct KeepAwakeController::SettledAwaiter {
    KeepAwakeController *controller;

    // With nothing under way the waiter goes straight on and its handle is never stored.
    [[nodiscard]] bool await_ready() const noexcept { return !controller->m_settling; }
    void await_suspend(std::coroutine_handle<> waiting) {
        controller->m_settleWaiters.push_back(waiting);
    }
    void await_resume() const noexcept {}
};

QCoro::Task<> KeepAwakeController::settled() {
    SettledAwaiter waiting{this};
    co_await waiting;
}

QCoro::Task<> KeepAwakeController::settle() {
    // A QCoro task runs at once until it first suspends, so the flag is set before requestSettle()
    // returns. With a lock that answers at once, the whole loop has run by then.
    m_settling = true;
    QPointer guard(this);
    // Each round makes at most one request and then looks again. For "on" followed by "off" before
    // the answer, the first round takes the lock, the second releases it and the third finds
    // nothing to do.
    for (;;) {
        const WakeLock::Scope scope = chosenScope();
        const bool want = wanted();
        if (want && (!m_isActive || m_heldScope != scope)) {
            // A held lock whose scope no longer fits is asked for again without a release() first,
            // and this is not shown as turning on.
            const bool update = m_isActive;
            auto request = m_lock->acquire(scope);
            if (!request.isReady() && !update) {
                m_pending = Pending::turningOn;
                emit changed();
            }
            const WakeLock::Answer answer = co_await request;
            if (!guard)
                co_return;
            if (answer == WakeLock::Answer::held ||
                answer == WakeLock::Answer::heldWithoutDisplay) {
                // The scope asked for is stored even when the display was not granted. Storing the
                // lesser one would make it differ from chosenScope() in the next round, and the
                // loop would ask without end.
                m_heldScope = scope;
                m_displayHeld = answer == WakeLock::Answer::held;
                // A mere change of scope leaves the countdown running.
                if (!update)
                    lockTaken();
                continue;
            }
            // The user's claim is withdrawn here and the rule's below, so that wanted() turns
            // false and the next round does not ask again. After a refused update m_isActive is
            // still true, and that round releases the lock.
            m_wantActive = false;
            // A rule the system refused waits until its match has ended.
            if (ruleMatch())
                m_ruleRefused = true;
            if (update) {
                m_errorMessage = m_wording.refusedUpdate();
                qCInfo(wakeLockLog).noquote() << "wake lock not changed:" << m_errorMessage;
            } else {
                m_errorMessage = answer == WakeLock::Answer::unavailable ? m_wording.unsupported()
                                                                         : m_wording.refused();
                qCInfo(wakeLockLog).noquote() << "wake lock not taken:" << m_errorMessage;
            }
            continue;
        }
        if (!want && m_isActive) {
            auto request = m_lock->release();
            if (!request.isReady()) {
                m_pending = Pending::turningOff;
                emit changed();
            }
            co_await request;
            if (!guard)
                co_return;
            lockReleased();
            continue;
        }
        break;
    }
    // Both are reset before the signal: a slot that chooses again from `changed` must start a new
    // loop, as this one reads the choices no more.
    m_pending = Pending::none;
    m_settling = false;
    emit changed();
    // On a later turn: a waiter that ends may destroy frames that this one is still inside.
    if (!m_settleWaiters.empty()) {
        // A handle may be resumed only once per suspension, so the list is moved out and left
        // empty for the waiters of a later run.
        QMetaObject::invokeMethod(
            this,
            [waiters = std::exchange(m_settleWaiters, {})] {
                for (const std::coroutine_handle<> waiting : waiters)
                    waiting.resume();
            },
            Qt::QueuedConnection);
    }
}

void KeepAwakeController::lockTaken() {
    m_errorMessage = QString();
    m_isActive = true;
    // A lock taken for a rule alone gets no countdown; it ends with its match.
    if (m_wantActive)
        startCountdown();
}

void KeepAwakeController::lockReleased() {
    m_isActive = false;
    // Back to the default, so a hold that went without the display leaves no trace after its end.
    m_displayHeld = true;
    stopCountdown();
    endOneOffHold();
}

WakeLock::Scope KeepAwakeController::chosenScope() const {
    // The switch counts only for the user's own hold: with it on, a rule alone that does not ask
    // for the display still gets the system scope. Where both hold, one of them asking is enough.
    bool display = m_wantActive && m_keepDisplayOn;
    if (ruleHolds())
        display = display || ruleMatch()->keepDisplayOn;
    return display ? WakeLock::Scope::systemAndDisplay : WakeLock::Scope::system;
}

QCoro::Task<> KeepAwakeController::setKeepDisplayOn(bool value) {
    if (value == m_keepDisplayOn)
        co_return;
    // Set before the write is awaited, so a settle() that runs meanwhile already sees the new
    // choice.
    m_keepDisplayOn = value;
    if (m_prefs) {
        QPointer guard(this);
        auto write = m_prefs->writeBool(QString::fromLatin1(keepDisplayOnKey), value);
        co_await write;
        if (!guard)
            co_return;
    }
    // A held lock, or one on its way, is asked again with the new choice.
    if (m_isActive || m_settling) {
        requestSettle();
        auto done = settled();
        co_await done;
    } else {
        // settle() would emit this at its end; with no lock to ask, it has to come from here.
        emit changed();
    }
}

QCoro::Task<bool> KeepAwakeController::holdOnce(OneOffHold hold) {
    QPointer guard(this);
    if (hold.isEmpty()) {
        if (m_oneOff && m_isActive && m_wantActive) {
            // A plain "on" after a hold of its own goes back to the stored choice.
            endOneOffHold();
            startCountdown();
            emit changed();
        }
    }
    setActive(true);
    auto done = settled();
    co_await done;
    // A lock that was forbidden, refused or turned off again meanwhile gives false, and the terms
    // of `hold` are not applied.
    if (!guard || !m_isActive)
        co_return false;
    if (hold.isEmpty())
        co_return true;
    // The terms of an earlier hold go first: tick() looks at m_releaseAt before m_lengthEnds, so
    // an old clock time would overrule a new length.
    endOneOffHold();
    m_oneOff = true;
    // lockTaken() may have started the stored countdown. Each branch stops it, and a hold with
    // only a process runs without one.
    if (hold.releaseAt)
        startClockHold(*hold.releaseAt);
    else if (hold.length)
        startLengthHold(*hold.length);
    else
        stopCountdown();
    if (hold.whilePid) {
        m_watch = std::make_unique<ProcessWatch>(*hold.whilePid);
        // The countdown ends in the same method, and whichever comes first clears the other
        // through endManualHold().
        connect(m_watch.get(), &ProcessWatch::ended, this, &KeepAwakeController::releaseByItself);
    }
    emit changed();
    co_return true;
}

std::optional<qint64> KeepAwakeController::whilePid() const {
    if (!m_watch)
        return std::nullopt;
    return m_watch->pid();
}

QCoro::Task<> KeepAwakeController::setDuration(KeepAwakeDuration value) {
    m_duration = value;
    // Only the one-off terms end; the lock stays and follows the stored choice from here.
    endOneOffHold();
    if (m_prefs) {
        QPointer guard(this);
        auto write = m_prefs->writeText(QString::fromLatin1(autoReleaseDurationKey), value.name());
        co_await write;
        if (!guard)
            co_return;
    }
    if (m_isActive)
        startCountdown();
    emit changed();
}

QCoro::Task<> KeepAwakeController::markThemeInitialised() {
    m_themeInitialised = true;
    if (!m_prefs)
        co_return;
    // Nothing of the object is used after the wait, so no guard is needed.
    auto write = m_prefs->writeBool(QString::fromLatin1(themeInitialisedKey), true);
    co_await write;
}

void KeepAwakeController::chooseKeepDisplayOn(bool value) {
    // The task is dropped, and QCoro lets the coroutine run to its end without it.
    setKeepDisplayOn(value);
}

void KeepAwakeController::chooseDuration(int value) {
    // QML can pass any int, so the range is checked before the cast. A choice added below
    // `indefinite` or above `hours8` needs new bounds here.
    if (value < KeepAwakeDuration::indefinite || value > KeepAwakeDuration::hours8)
        return;
    setDuration(static_cast<KeepAwakeDuration::Value>(value));
}

void KeepAwakeController::startCountdown() {
    startCountdown(m_duration.releaseAfter());
}

void KeepAwakeController::startCountdown(std::optional<seconds> length) {
    stopCountdown();
    // Without a length there is no countdown, and the hold lasts until something else ends it.
    if (!length)
        return;
    m_remaining = *length;
    // countDownTo() leaves the timer single-shot, which would stop a plain countdown after one
    // tick.
    m_timer.setSingleShot(false);
    m_timer.start(m_tickInterval);
}

void KeepAwakeController::startClockHold(const QDateTime &releaseAt) {
    stopCountdown();
    m_releaseAt = releaseAt;
    checkClock();
}

void KeepAwakeController::checkClock() {
    if (!m_releaseAt || !m_isActive)
        return;
    // Read from the clock each time, so late ticks and clock changes do not add up. A moment that
    // has passed gives a negative value, which countDownTo() takes as the end.
    const milliseconds left{m_now().msecsTo(*m_releaseAt)};
    countDownTo(left, left);
}

void KeepAwakeController::countDownTo(microseconds left, milliseconds untilEnd) {
    if (left <= 0us) {
        releaseByItself();
        return;
    }
    m_remaining = left;
    // A tick a second for the time left, and one at the end itself.
    m_timer.setSingleShot(true);
    // With 2400 ms left and the default interval, the timer runs for 1000, 1000 and then 400 ms,
    // so the release does not wait for a full last tick.
    m_timer.start(std::min(m_tickInterval, untilEnd));
    emit changed();
}

void KeepAwakeController::startLengthHold(seconds length) {
    stopCountdown();
    m_lengthEnds = QDeadlineTimer(length, Qt::PreciseTimer);
    checkLength();
}

void KeepAwakeController::checkLength() {
    if (!m_lengthEnds || !m_isActive)
        return;
    // With 2.3 s left, 3 s are shown while the timer is given the true 2300 ms. Milliseconds are
    // rounded up so that it does not fire before the deadline: 0.4 ms becomes 1 ms, not 0.
    const nanoseconds left{m_lengthEnds->remainingTimeNSecs()};
    // Shown in whole seconds, as the chips' countdown is.
    countDownTo(left > 0ns ? std::chrono::ceil<seconds>(left) : microseconds::zero(),
                std::chrono::ceil<milliseconds>(left));
}

// Leaves the timer alone; the caller stops or restarts the countdown.
void KeepAwakeController::endOneOffHold() {
    m_oneOff = false;
    m_releaseAt.reset();
    // This can run inside the watch's own `ended` signal, where deleting the sender at once would
    // pull it away under its feet.
    if (m_watch)
        m_watch.release()->deleteLater();
}

void KeepAwakeController::releaseByItself() {
    // A hold for a rule alone has no end of its own, and a second cause that fires after the
    // release finds nothing to do.
    if (!m_isActive || !m_wantActive)
        return;
    endManualHold();
    // A matching rule keeps holding it.
    if (!wanted())
        emit releasedByItself();
}

// m_releaseAt stays set: ending a hold until a clock time takes endOneOffHold() as well, or tick()
// would go on following that time.
void KeepAwakeController::stopCountdown() {
    m_timer.stop();
    m_remaining.reset();
    m_lengthEnds.reset();
}

void KeepAwakeController::tick() {
    if (m_releaseAt) {
        checkClock();
        return;
    }
    if (m_lengthEnds) {
        checkLength();
        return;
    }
    // From 3 s the ticks leave 2 s and 1 s; the third would leave 0 and releases instead.
    const auto next = m_remaining.value_or(0us) - 1s;
    if (next > 0us) {
        m_remaining = next;
        emit changed();
    } else {
        releaseByItself();
    }
}

QVariant KeepAwakeController::whilePidValue() const {
    // An invalid QVariant reaches QML as undefined, which no process number can be mistaken for.
    if (!m_watch)
        return {};
    return QVariant::fromValue<qint64>(m_watch->pid());
}

QVariant KeepAwakeController::releaseAtValue() const {
    if (!m_releaseAt)
        return {};
    return *m_releaseAt;
}

QVariant KeepAwakeController::remainingMicroseconds() const {
    if (!m_remaining)
        return {};
    // The type is fixed to qint64 because the count's own type is up to the standard library.
    return QVariant::fromValue<qint64>(m_remaining->count());
}
