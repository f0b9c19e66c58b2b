#pragma once

#include "keep_awake_controller.h"
#include "keep_awake_rules.h"

#include <QObject>
#include <QTemporaryDir>
#include <QVariantList>
#include <QtQmlIntegration>

#include <cstdint>
#include <memory>

class HarnessWatch;
class SettingsSandbox;

// A keep-awake controller for screen tests. Its wake-lock service is a stand-in that records
// every word sent and accepts or refuses as told; the countdown ticks fast. The controller
// obtains no preference store, so nothing reaches the user's settings.
//
// Beside it, the user's rules, stored in a settings sandbox of their own, and the watches the
// controller and the rules follow, set by hand: a program running, a full-screen window, and
// what this computer lets Lumora see. The running programs the rules find are always
// "blender", "ffmpeg" and "obs"; blender has an icon.
class ControllerHarness : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KeepAwakeController *controller READ controller NOTIFY controllerChanged)
    // Whether the stand-in answers requests as accepted (non-zero) or refused (zero).
    Q_PROPERTY(bool accepts READ accepts WRITE setAccepts NOTIFY acceptsChanged)
    // Whether there is a wake-lock function at all. Changing it replaces the controller.
    Q_PROPERTY(bool available READ available WRITE setAvailable NOTIFY controllerChanged)
    // Every word sent to the stand-in, oldest first.
    Q_PROPERTY(QVariantList words READ words NOTIFY wordsChanged)
    // Whether the system takes its time: each request waits for answer(). Changing it replaces
    // the controller.
    Q_PROPERTY(bool answersLater READ answersLater WRITE setAnswersLater NOTIFY controllerChanged)
    Q_PROPERTY(KeepAwakeRules *rules READ rules CONSTANT)
    // Whether this desktop lets Lumora see full-screen windows; true until told otherwise.
    Q_PROPERTY(bool fullScreenApplies READ fullScreenApplies WRITE setFullScreenApplies NOTIFY
                   appliesChanged)
    // Whether this computer has a battery; true until told otherwise.
    Q_PROPERTY(
        bool batteryApplies READ batteryApplies WRITE setBatteryApplies NOTIFY appliesChanged)

public:
    static constexpr std::chrono::milliseconds tickInterval{25};

    explicit ControllerHarness(QObject *parent = nullptr);
    ~ControllerHarness() override;

    [[nodiscard]] KeepAwakeController *controller() const { return m_controller.get(); }
    [[nodiscard]] bool accepts() const { return m_accepts; }
    void setAccepts(bool accepts);
    [[nodiscard]] bool available() const { return m_available; }
    void setAvailable(bool available);
    [[nodiscard]] QVariantList words() const { return m_words; }
    [[nodiscard]] bool answersLater() const { return m_answersLater; }
    void setAnswersLater(bool later);
    // Answers the requests that wait, as accepted or refused by `accepts`.
    Q_INVOKABLE void answer() { emit answered(); }

    // A hold of its own, as the command line asks for it: `seconds` and `pid` count where
    // they are above zero.
    Q_INVOKABLE bool holdOnce(int seconds, qint64 pid);
    // This process's id: a process that runs for as long as the test does.
    Q_INVOKABLE static qint64 ownPid();

    [[nodiscard]] KeepAwakeRules *rules() const { return m_rules.get(); }
    [[nodiscard]] bool fullScreenApplies() const;
    void setFullScreenApplies(bool applies);
    [[nodiscard]] bool batteryApplies() const;
    void setBatteryApplies(bool applies);
    // The program watch sees `name` running (an empty name: nothing runs); the controller holds
    // the lock for it as for a rule's program that keeps the screen on or not.
    Q_INVOKABLE void runProgram(const QString &name, bool keepDisplayOn);
    // The running program has ended: its match holds for the grace that follows.
    Q_INVOKABLE void endProgram();
    // The battery watch forbids holding the lock for `why` ("the battery is at 19 %"); an
    // empty reason allows it again.
    Q_INVOKABLE void forbid(const QString &why);
    // The full-screen watch sees a full-screen window, or none.
    Q_INVOKABLE void showFullScreen(bool shown);

signals:
    void controllerChanged();
    void acceptsChanged();
    void wordsChanged();
    void answered();
    void appliesChanged();

private:
    void rebuild();
    std::uint32_t receive(std::uint32_t word);

    // The sandbox outlives the rules that store in it; the watches outlive the controller.
    std::unique_ptr<SettingsSandbox> m_settings;
    QTemporaryDir m_icons;
    std::unique_ptr<HarnessWatch> m_programWatch;
    std::unique_ptr<HarnessWatch> m_fullScreenWatch;
    std::unique_ptr<HarnessWatch> m_batteryWatch;
    std::unique_ptr<KeepAwakeRules> m_rules;
    std::unique_ptr<KeepAwakeController> m_controller;
    bool m_accepts = true;
    bool m_available = true;
    bool m_answersLater = false;
    QVariantList m_words;
};
