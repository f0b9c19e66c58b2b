#pragma once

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

    Q_INVOKABLE static QString title(bool active);
    Q_INVOKABLE static QString description(bool active, bool keepDisplayOn);
    Q_INVOKABLE static QString buttonLabel(bool active);
    // "Releases in …" for a remaining time in microseconds; with the process id of a process
    // whose end releases the lock, "Releases when process … ends", and "… or in …" with both.
    // Empty when there is neither.
    Q_INVOKABLE static QString countdown(const QVariant &remainingMicroseconds,
                                         const QVariant &whilePid = QVariant());
};
