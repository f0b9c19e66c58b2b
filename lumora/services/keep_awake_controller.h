#pragma once

#include "keep_awake_duration.h"
#include "keep_awake_service.h"
#include "process_watch.h"
#include "system_wording.h"
#include "tamsel_preference_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQmlIntegration>

#include <chrono>
#include <memory>
#include <optional>

// Everything the user can set or see about keeping the computer awake: whether the wake lock is
// held, whether it keeps the display on, after how long it is released by itself and how much of
// that is left, and the last failure. It owns the wake-lock service, stores the user's choices
// and runs the auto-release countdown.
//
// Every property shares the one `changed` signal, emitted once at the end of each operation that
// changes what can be read and at every countdown tick. The lock is never stored: each start
// begins released. Call it from the thread that owns it only (Windows ties the lock to it).
class KeepAwakeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one controller at start")
    Q_PROPERTY(bool isActive READ isActive NOTIFY changed)
    // Microseconds left before auto-release, or undefined while no countdown runs.
    Q_PROPERTY(QVariant remaining READ remainingMicroseconds NOTIFY changed)
    Q_PROPERTY(bool keepDisplayOn READ keepDisplayOn NOTIFY changed)
    Q_PROPERTY(KeepAwakeDuration duration READ duration NOTIFY changed)
    // Empty while there is no failure to report.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool themeInitialised READ themeInitialised NOTIFY changed)
    Q_PROPERTY(bool supported READ supported NOTIFY changed)
    // True while the lock is held for one hold of its own (holdOnce), not by the stored choice.
    Q_PROPERTY(bool oneOffHold READ oneOffHold NOTIFY changed)
    // The process whose end releases the lock, or undefined while there is none.
    Q_PROPERTY(QVariant whilePid READ whilePidValue NOTIFY changed)
    // Every auto-release choice, in the chooser's order.
    Q_PROPERTY(QVariantList durations READ durations CONSTANT)

public:
    static constexpr auto keepDisplayOnKey = "keepDisplayOn";
    static constexpr auto themeInitialisedKey = "themeInitialised";
    static constexpr auto autoReleaseDurationKey = "autoReleaseDuration";

    // The countdown takes one second off `remaining` at every tick of `tickInterval`; only
    // tests shorten it.
    explicit KeepAwakeController(KeepAwakeService service = KeepAwakeService(),
                                 std::chrono::milliseconds tickInterval = std::chrono::seconds{1},
                                 QObject *parent = nullptr);
    // The same, with the texts of `wording`'s system rather than the running one's.
    KeepAwakeController(KeepAwakeService service, SystemWording wording,
                        std::chrono::milliseconds tickInterval = std::chrono::seconds{1},
                        QObject *parent = nullptr);

    [[nodiscard]] bool isActive() const { return m_isActive; }
    [[nodiscard]] std::optional<std::chrono::microseconds> remaining() const { return m_remaining; }
    [[nodiscard]] bool keepDisplayOn() const { return m_keepDisplayOn; }
    [[nodiscard]] KeepAwakeDuration duration() const { return m_duration; }
    // A null string while there is no failure.
    [[nodiscard]] QString errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool themeInitialised() const { return m_themeInitialised; }
    [[nodiscard]] bool supported() const { return m_service.isAvailable(); }
    [[nodiscard]] bool oneOffHold() const { return m_oneOff; }
    [[nodiscard]] std::optional<qint64> whilePid() const;
    [[nodiscard]] static QVariantList durations();

    // Loads the stored choices. Never takes the lock.
    QCoro::Task<> init();
    Q_INVOKABLE void toggle();
    void setActive(bool active);
    // Takes the lock, or keeps it, for one hold of its own: released after `length` if given and
    // when process `whilePid` ends if given, whichever comes first. The stored auto-release
    // choice stays as it is; choosing one, or turning off, ends the hold. With neither given it
    // is setActive(true). Answers whether the lock is held.
    bool holdOnce(std::optional<std::chrono::seconds> length, std::optional<qint64> whilePid);
    // Stores the display choice and, while the lock is held, re-sends it with the new choice.
    QCoro::Task<> setKeepDisplayOn(bool value);
    // Stores the auto-release choice and, while the lock is held, restarts the countdown.
    QCoro::Task<> setDuration(KeepAwakeDuration value);
    // Records that the first-start theme choice has been made. Notifies nobody.
    QCoro::Task<> markThemeInitialised();

    // The screen's entry points: they start the operation and return at once.
    Q_INVOKABLE void chooseKeepDisplayOn(bool value);
    Q_INVOKABLE void chooseDuration(int value);

signals:
    void changed();
    // The lock was released by itself: the countdown ran out or the watched process ended
    // (after `changed`).
    void releasedByItself();

private:
    void arm();
    void disarm();
    void startCountdown();
    void startCountdown(std::optional<std::chrono::seconds> length);
    void stopCountdown();
    void endOneOffHold();
    void releaseByItself();
    void tick();
    [[nodiscard]] QVariant remainingMicroseconds() const;
    [[nodiscard]] QVariant whilePidValue() const;

    KeepAwakeService m_service;
    SystemWording m_wording;
    std::unique_ptr<TamselPreferenceStore> m_prefs;
    QTimer m_timer;
    std::optional<std::chrono::microseconds> m_remaining;
    std::unique_ptr<ProcessWatch> m_watch;
    bool m_oneOff = false;
    bool m_isActive = false;
    bool m_themeInitialised = false;
    bool m_keepDisplayOn = true;
    KeepAwakeDuration m_duration = KeepAwakeDuration::indefinite;
    QString m_errorMessage;
};
