#include "keep_awake_controller.h"

#include "wake_lock_log.h"

#include <QPointer>

#include <utility>

using namespace std::chrono_literals;

KeepAwakeController::KeepAwakeController(KeepAwakeService service,
                                         std::chrono::milliseconds tickInterval, QObject *parent)
    : KeepAwakeController(std::move(service), SystemWording(), tickInterval, parent) {}

KeepAwakeController::KeepAwakeController(KeepAwakeService service, SystemWording wording,
                                         std::chrono::milliseconds tickInterval, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_wording(wording) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(tickInterval);
    connect(&m_timer, &QTimer::timeout, this, &KeepAwakeController::tick);
}

QVariantList KeepAwakeController::durations() {
    QVariantList list;
    for (const auto value : KeepAwakeDuration::values)
        list.append(QVariant::fromValue(KeepAwakeDuration(value)));
    return list;
}

QCoro::Task<> KeepAwakeController::init() {
    auto obtain = TamselPreferenceStore::obtainFor(this);
    auto prefs = co_await obtain;
    // Null when this object was destroyed meanwhile.
    if (!prefs)
        co_return;
    m_prefs = std::move(prefs);
    m_keepDisplayOn = m_prefs->readBool(QString::fromLatin1(keepDisplayOnKey)).value_or(true);
    m_themeInitialised =
        m_prefs->readBool(QString::fromLatin1(themeInitialisedKey)).value_or(false);
    if (const auto stored = m_prefs->readText(QString::fromLatin1(autoReleaseDurationKey)))
        m_duration = KeepAwakeDuration::fromName(*stored);
    emit changed();
}

void KeepAwakeController::toggle() {
    setActive(!m_isActive);
}

void KeepAwakeController::setActive(bool active) {
    if (active == m_isActive)
        return;
    if (active)
        arm();
    else
        disarm();
}

QCoro::Task<> KeepAwakeController::setKeepDisplayOn(bool value) {
    if (value == m_keepDisplayOn)
        co_return;
    m_keepDisplayOn = value;
    if (m_prefs) {
        QPointer guard(this);
        auto write = m_prefs->writeBool(QString::fromLatin1(keepDisplayOnKey), value);
        co_await write;
        if (!guard)
            co_return;
    }
    if (!m_isActive) {
        emit changed();
        co_return;
    }
    if (m_service.acquire(m_keepDisplayOn)) {
        emit changed();
    } else {
        m_errorMessage = m_wording.refusedUpdate();
        qCInfo(wakeLockLog).noquote() << "wake lock not changed:" << m_errorMessage;
        disarm();
    }
}

bool KeepAwakeController::holdOnce(std::optional<std::chrono::seconds> length,
                                   std::optional<qint64> whilePid) {
    if (!length && !whilePid) {
        if (m_oneOff && m_isActive) {
            // A plain "on" after a hold of its own goes back to the stored choice.
            endOneOffHold();
            startCountdown();
            emit changed();
        }
        setActive(true);
        return m_isActive;
    }
    if (!m_isActive) {
        arm();
        if (!m_isActive)
            return false;
    }
    endOneOffHold();
    m_oneOff = true;
    startCountdown(length);
    if (whilePid) {
        m_watch = std::make_unique<ProcessWatch>(*whilePid);
        connect(m_watch.get(), &ProcessWatch::ended, this, &KeepAwakeController::releaseByItself);
    }
    emit changed();
    return true;
}

std::optional<qint64> KeepAwakeController::whilePid() const {
    if (!m_watch)
        return std::nullopt;
    return m_watch->pid();
}

QCoro::Task<> KeepAwakeController::setDuration(KeepAwakeDuration value) {
    m_duration = value;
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
    auto write = m_prefs->writeBool(QString::fromLatin1(themeInitialisedKey), true);
    co_await write;
}

void KeepAwakeController::chooseKeepDisplayOn(bool value) {
    setKeepDisplayOn(value);
}

void KeepAwakeController::chooseDuration(int value) {
    if (value < KeepAwakeDuration::indefinite || value > KeepAwakeDuration::hours8)
        return;
    setDuration(static_cast<KeepAwakeDuration::Value>(value));
}

void KeepAwakeController::arm() {
    if (m_service.acquire(m_keepDisplayOn)) {
        m_errorMessage = QString();
        m_isActive = true;
        startCountdown();
    } else {
        m_errorMessage = m_service.isAvailable() ? m_wording.refused() : m_wording.unsupported();
        qCInfo(wakeLockLog).noquote() << "wake lock not taken:" << m_errorMessage;
    }
    emit changed();
}

void KeepAwakeController::disarm() {
    m_service.release();
    m_isActive = false;
    stopCountdown();
    endOneOffHold();
    emit changed();
}

void KeepAwakeController::startCountdown() {
    startCountdown(m_duration.releaseAfter());
}

void KeepAwakeController::startCountdown(std::optional<std::chrono::seconds> length) {
    stopCountdown();
    if (!length)
        return;
    m_remaining = *length;
    m_timer.start();
}

void KeepAwakeController::endOneOffHold() {
    m_oneOff = false;
    if (m_watch)
        m_watch.release()->deleteLater();
}

void KeepAwakeController::releaseByItself() {
    if (!m_isActive)
        return;
    disarm();
    emit releasedByItself();
}

void KeepAwakeController::stopCountdown() {
    m_timer.stop();
    m_remaining.reset();
}

void KeepAwakeController::tick() {
    const auto next = m_remaining.value_or(0us) - 1s;
    if (next > 0us) {
        m_remaining = next;
        emit changed();
    } else {
        releaseByItself();
    }
}

QVariant KeepAwakeController::whilePidValue() const {
    if (!m_watch)
        return {};
    return QVariant::fromValue<qint64>(m_watch->pid());
}

QVariant KeepAwakeController::remainingMicroseconds() const {
    if (!m_remaining)
        return {};
    return QVariant::fromValue<qint64>(m_remaining->count());
}
