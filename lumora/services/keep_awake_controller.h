#pragma once

#include "awake_watch.h"
#include "keep_awake_duration.h"
#include "keep_awake_service.h"
#include "process_watch.h"
#include "system_wording.h"
#include "tamsel_preference_store.h"
#include "wake_lock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQmlIntegration>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One hold of its own, beside the stored auto-release choice: released after `length` (counted
// in ticks, as the chooser's countdown is) or at `releaseAt` on the wall clock (which wins where
// both are given), or when process `whilePid` ends, whichever comes first.
struct OneOffHold {
    std::optional<std::chrono::seconds> length;
    std::optional<QDateTime> releaseAt;
    std::optional<qint64> whilePid;

    [[nodiscard]] bool isEmpty() const { return !length && !releaseAt && !whilePid; }
};

// Everything the user can set or see about keeping the computer awake: whether the wake lock is
// held, whether it keeps the display on, after how long it is released by itself and how much of
// that is left, and the last failure. It owns the wake-lock service, stores the user's choices
// and runs the auto-release countdown.
//
// Every property shares the one `changed` signal, emitted once at the end of each operation that
// changes what can be read and at every countdown tick. The lock is never stored: each start
// begins released. Call it from the thread that owns it only (Windows ties the lock to it).
//
// The wake lock may take time to answer. Meanwhile `pending` says which way the lock is going,
// and further choices are collected: when the answer comes, the last choice is carried out.
// A lock that answers at once (Windows') settles every operation before it returns.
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
    // The moment a hold until a time on the clock ends, or undefined while there is none.
    Q_PROPERTY(QVariant releaseAt READ releaseAtValue NOTIFY changed)
    // Which way the lock is going while the system has not answered yet.
    Q_PROPERTY(bool turningOn READ turningOn NOTIFY changed)
    Q_PROPERTY(bool turningOff READ turningOff NOTIFY changed)
    // Every auto-release choice, in the chooser's order.
    Q_PROPERTY(QVariantList durations READ durations CONSTANT)
    // What holds the lock: "manual", "process" (a hold until a process ends), "rule" (a chosen
    // program runs) or "fullScreen"; empty while the lock is not held.
    Q_PROPERTY(QString reason READ reasonName NOTIFY changed)
    // The program whose rule holds the lock, or the one the rules are paused for; empty where
    // there is none (or the match is a full-screen window).
    Q_PROPERTY(QString rule READ rule NOTIFY changed)
    // True after "Turn off" while a rule matched: the rules watch again once nothing matches.
    Q_PROPERTY(bool rulesPaused READ rulesPaused NOTIFY changed)
    // Whether the held lock keeps the screen on too: the switch's choice for the user's own
    // hold, the rule's for a rule's.
    Q_PROPERTY(bool holdsDisplay READ holdsDisplay NOTIFY changed)
    // True while a rule holds the lock only because its program ended moments ago.
    Q_PROPERTY(bool ruleEnded READ ruleEnded NOTIFY changed)
    // Why a matching rule does not hold the lock, as the watch that forbids it says it ("the
    // battery is at 19 %"); empty otherwise.
    Q_PROPERTY(QString heldBack READ heldBack NOTIFY changed)

public:
    enum class Pending { none, turningOn, turningOff };
    enum class Reason { none, manual, process, rule, fullScreen };

    static constexpr auto keepDisplayOnKey = "keepDisplayOn";
    static constexpr auto themeInitialisedKey = "themeInitialised";
    static constexpr auto autoReleaseDurationKey = "autoReleaseDuration";

    // The countdown takes one second off `remaining` at every tick of `tickInterval`; only
    // tests shorten it.
    explicit KeepAwakeController(std::unique_ptr<WakeLock> lock,
                                 std::chrono::milliseconds tickInterval = std::chrono::seconds{1},
                                 QObject *parent = nullptr);
    // The same, with the texts of `wording`'s system rather than the running one's.
    KeepAwakeController(std::unique_ptr<WakeLock> lock, SystemWording wording,
                        std::chrono::milliseconds tickInterval = std::chrono::seconds{1},
                        QObject *parent = nullptr);
    // On the execution state of a Windows binding (or a stand-in for it), which answers at once.
    explicit KeepAwakeController(KeepAwakeService service,
                                 std::chrono::milliseconds tickInterval = std::chrono::seconds{1},
                                 QObject *parent = nullptr);
    KeepAwakeController(KeepAwakeService service, SystemWording wording,
                        std::chrono::milliseconds tickInterval = std::chrono::seconds{1},
                        QObject *parent = nullptr);
    ~KeepAwakeController() override;

    [[nodiscard]] bool isActive() const { return m_isActive; }
    [[nodiscard]] std::optional<std::chrono::microseconds> remaining() const { return m_remaining; }
    [[nodiscard]] bool keepDisplayOn() const { return m_keepDisplayOn; }
    [[nodiscard]] KeepAwakeDuration duration() const { return m_duration; }
    // A null string while there is no failure.
    [[nodiscard]] QString errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool themeInitialised() const { return m_themeInitialised; }
    [[nodiscard]] bool supported() const { return m_lock->isAvailable(); }
    [[nodiscard]] bool oneOffHold() const { return m_oneOff; }
    [[nodiscard]] std::optional<qint64> whilePid() const;
    [[nodiscard]] std::optional<QDateTime> releaseAt() const { return m_releaseAt; }
    [[nodiscard]] Pending pending() const { return m_pending; }
    // Counts the choices between on and off made so far: a later one tells that somebody
    // chose again.
    [[nodiscard]] quint64 choices() const { return m_choices; }
    [[nodiscard]] bool displayHeld() const { return m_displayHeld; }
    [[nodiscard]] bool turningOn() const { return m_pending == Pending::turningOn; }
    [[nodiscard]] bool turningOff() const { return m_pending == Pending::turningOff; }
    [[nodiscard]] static QVariantList durations();
    [[nodiscard]] Reason reason() const;
    [[nodiscard]] static QString reasonName(Reason reason);
    [[nodiscard]] QString reasonName() const { return reasonName(reason()); }
    [[nodiscard]] QString rule() const;
    [[nodiscard]] bool rulesPaused() const { return m_rulesPaused && ruleMatch().has_value(); }
    // Whether the rules hold, or would hold, the lock for a full-screen window rather than a
    // program (the rule() is then empty).
    [[nodiscard]] bool ruleIsFullScreen() const;
    [[nodiscard]] bool holdsDisplay() const;
    [[nodiscard]] bool ruleEnded() const;
    [[nodiscard]] QString heldBack() const;

    // Follows `watch` (not owned; it must outlive the controller or be removed first). Watches
    // that keep the lock held are asked in the order they were added: the first that matches
    // names the reason.
    void addWatch(AwakeWatch *watch);

    // Where the time of day comes from; only tests set another clock.
    void setClock(std::function<QDateTime()> now);

    // Loads the stored choices. Never takes the lock.
    QCoro::Task<> init();
    Q_INVOKABLE void toggle();
    // Turns the lock on or off; the last choice wins over one still on its way. Turning off
    // while a rule holds the lock pauses the rules until nothing matches.
    void setActive(bool active);
    // Ends the user's own hold without pausing the rules; a matching rule keeps the lock.
    void endManualHold();
    // Pauses the rules until nothing matches (as "Turn off" does while a rule holds the lock,
    // leaving a hold of the user's own as it is), or lets them watch again at once.
    Q_INVOKABLE void pauseRules(bool paused);
    // Takes the lock, or keeps it, for one hold of its own (see OneOffHold). The stored
    // auto-release choice stays as it is; choosing one, or turning off, ends the hold. An empty
    // hold is setActive(true). Completes when the system has answered: whether the lock is held.
    QCoro::Task<bool> holdOnce(OneOffHold hold);
    // Completes once no request to the wake lock is on its way.
    QCoro::Task<> settled();
    // Reads the clock again for a hold until a time: after the computer wakes from sleep and
    // when the clock or its time zone was changed. A moment that has passed releases at once.
    void checkClock();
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
    // A watch forbade holding the lock while it was held: `why` is the watch's reason, such as
    // "the battery is at 19 %".
    void releasedFor(const QString &why);

private:
    struct SettledAwaiter;

    // Carries out the choices made until the lock is as chosen, one request at a time.
    QCoro::Task<> settle();
    void requestSettle();
    void lockTaken();
    void lockReleased();
    void startCountdown();
    void startCountdown(std::optional<std::chrono::seconds> length);
    void startClockHold(const QDateTime &releaseAt);
    // A length asked for once (`on --for`): counted on the monotonic clock, which stands still
    // while the computer sleeps, so that a Lumora that could not run meanwhile (stopped, or its
    // thread busy) still ends the hold when the length has passed.
    void startLengthHold(std::chrono::seconds length);
    void checkLength();
    // Shows `left` and ticks again in a second, or at the end `untilEnd` away if that comes
    // sooner; with nothing left, releases.
    void countDownTo(std::chrono::microseconds left, std::chrono::milliseconds untilEnd);
    void stopCountdown();
    void endOneOffHold();
    void releaseByItself();
    void watchChanged();
    // Whether the lock is to be held now: the user's choice or a matching rule that is not
    // paused, unless a watch forbids it.
    [[nodiscard]] bool wanted() const;
    // The first matching watch's reading among those that keep the lock held.
    [[nodiscard]] std::optional<AwakeWatch::Reading> ruleMatch() const;
    [[nodiscard]] std::optional<QString> forbidden() const;
    [[nodiscard]] bool ruleHolds() const {
        return !m_rulesPaused && !m_ruleRefused && ruleMatch().has_value();
    }
    void tick();
    [[nodiscard]] WakeLock::Scope chosenScope() const;
    [[nodiscard]] QVariant remainingMicroseconds() const;
    [[nodiscard]] QVariant whilePidValue() const;
    [[nodiscard]] QVariant releaseAtValue() const;

    std::unique_ptr<WakeLock> m_lock;
    std::vector<QPointer<AwakeWatch>> m_watches;
    bool m_rulesPaused = false;
    // The system refused the lock for the current match: asked again for the next one.
    bool m_ruleRefused = false;
    // Whether a watch forbade holding at its last reading.
    bool m_forbidden = false;
    SystemWording m_wording;
    std::unique_ptr<TamselPreferenceStore> m_prefs;
    QTimer m_timer;
    std::chrono::milliseconds m_tickInterval;
    std::function<QDateTime()> m_now;
    std::optional<std::chrono::microseconds> m_remaining;
    // A hold until a time: its `remaining` is read from the clock.
    std::optional<QDateTime> m_releaseAt;
    // A hold for a length asked for once: its `remaining` is read from the monotonic clock.
    std::optional<QDeadlineTimer> m_lengthEnds;
    std::unique_ptr<ProcessWatch> m_watch;
    bool m_oneOff = false;
    bool m_isActive = false;
    // The user's last choice, which settle() carries out.
    bool m_wantActive = false;
    quint64 m_choices = 0;
    bool m_settling = false;
    // Coroutines waiting in settled(), resumed once settle() is done.
    std::vector<std::coroutine_handle<>> m_settleWaiters;
    // What the held lock keeps awake.
    WakeLock::Scope m_heldScope = WakeLock::Scope::system;
    Pending m_pending = Pending::none;
    bool m_displayHeld = true;
    bool m_themeInitialised = false;
    bool m_keepDisplayOn = true;
    KeepAwakeDuration m_duration = KeepAwakeDuration::indefinite;
    QString m_errorMessage;
};
