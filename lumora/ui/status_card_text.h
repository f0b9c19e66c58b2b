#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration>

#include <chrono>

// The status card's texts, chosen from the controller's state.
class StatusCardText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The short form of a remaining time (StatusWording::formatRemaining) in whole minutes,
    // for places that change at most once a minute: "1h 59m", "30m", "1m". A part of a minute
    // counts as a whole one, so it never reads "0m".
    [[nodiscard]] static QString formatRemainingMinutes(std::chrono::microseconds remaining);

    // The moment a hold until a time ends, as "18:30" in the system's short time format; with
    // the day too when it is not `now`'s day.
    [[nodiscard]] static QString releaseMoment(const QDateTime &moment, const QDateTime &now);

    Q_INVOKABLE static QString title(bool active);
    // While the system has not answered yet: "Turning on…" or "Turning off…".
    Q_INVOKABLE static QString pendingTitle(bool turningOn);
    // With the display chosen but not held (nothing on this desktop can keep it on), says so.
    Q_INVOKABLE static QString description(bool active, bool keepDisplayOn,
                                           bool displayHeld = true);
    Q_INVOKABLE static QString buttonLabel(bool active);
    // "Releases in …" for a remaining time in microseconds; with the process id of a process
    // whose end releases the lock, "Releases when process … ends", and "… or in …" with both.
    // For a hold until a moment on the clock (`releaseAt`, a date and time), "Releases at 18:30
    // (in …)". Empty when there is nothing.
    // What the rules do now, from the controller's `reason`, `rule` and `rulesPaused`: the
    // reason a rule holds the lock (StatusWording::ruleReason), or while nothing holds it and
    // the rules are paused, until when (StatusWording::rulesPaused). Empty otherwise; the rule
    // is empty where the match is a full-screen window.
    // With `ruleEnded`, the rule's program ended moments ago; `heldBack` is why a matching rule
    // does not hold the lock (the controller's `heldBack`).
    Q_INVOKABLE static QString ruleLine(const QString &reason, const QString &rule,
                                        bool rulesPaused, bool ruleEnded = false,
                                        const QString &heldBack = {});
    Q_INVOKABLE static QString countdown(const QVariant &remainingMicroseconds,
                                         const QVariant &whilePid = QVariant(),
                                         const QVariant &releaseAt = QVariant());
};
