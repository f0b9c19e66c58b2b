#pragma once

#include "awake_watch.h"
#include "program_rule.h"
#include "tamsel_preference_store.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration>

#include <functional>
#include <memory>
#include <optional>

// The user's rules for keeping the computer awake by itself: the programs whose running holds
// the lock, whether a full-screen window holds it, and the battery's limits on every hold. It
// stores them with the other preferences and tells the watches that follow them through
// `changed`; the controller combines what the watches see.
//
// Every change is checked first: a bad one answers why and changes nothing. The changes answer
// once the value is stored; the new value holds at once.
class KeepAwakeRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one set of rules at start")
    // Each rule as {name, keepDisplayOn}, in the order they were added.
    Q_PROPERTY(QVariantList programs READ programList NOTIFY changed)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY changed)
    // Whether this desktop lets Lumora see a full-screen window; false where it cannot.
    Q_PROPERTY(bool fullScreenApplies READ fullScreenApplies NOTIFY changed)
    // Holds stop below this battery level in percent; 0 for never.
    Q_PROPERTY(int batteryFloor READ batteryFloor NOTIFY changed)
    Q_PROPERTY(bool onlyPluggedIn READ onlyPluggedIn NOTIFY changed)
    // Whether this computer has a battery that the limits can apply to.
    Q_PROPERTY(bool batteryApplies READ batteryApplies NOTIFY changed)
    // The battery levels the user can choose, in the chooser's order (0 for never).
    Q_PROPERTY(QVariantList batteryFloors READ batteryFloors CONSTANT)
    // The names of this user's programs running now, sorted, after findRunningPrograms()
    // answered; empty before. Once their icons are known, the installed programs a person
    // starts (those whose desktop entry gives them an icon) come first.
    Q_PROPERTY(QStringList runningPrograms READ runningPrograms NOTIFY runningProgramsChanged)
    // How many of `runningPrograms`, at the top, are such installed programs.
    Q_PROPERTY(int desktopProgramCount READ desktopProgramCount NOTIFY runningProgramsChanged)
    // The icons of the running programs that have one, as URLs by program name; they follow the
    // names.
    Q_PROPERTY(
        QVariantMap runningProgramIcons READ runningProgramIcons NOTIFY runningProgramsChanged)

public:
    static constexpr auto programsKey = "programRules";
    static constexpr auto fullScreenKey = "fullScreenRule";
    static constexpr auto batteryFloorKey = "batteryFloor";
    static constexpr auto onlyPluggedInKey = "onlyPluggedIn";

    explicit KeepAwakeRules(QObject *parent = nullptr);
    ~KeepAwakeRules() override;

    [[nodiscard]] const QList<ProgramRule> &programs() const { return m_programs; }
    [[nodiscard]] bool fullScreen() const { return m_fullScreen; }
    [[nodiscard]] bool fullScreenApplies() const;
    [[nodiscard]] int batteryFloor() const { return m_batteryFloor; }
    [[nodiscard]] bool onlyPluggedIn() const { return m_onlyPluggedIn; }
    [[nodiscard]] bool batteryApplies() const;
    [[nodiscard]] static QVariantList batteryFloors();

    [[nodiscard]] QStringList runningPrograms() const { return m_runningPrograms; }
    [[nodiscard]] QVariantMap runningProgramIcons() const { return m_runningProgramIcons; }
    [[nodiscard]] int desktopProgramCount() const { return m_desktopProgramCount; }
    // Where findRunningPrograms() asks; without one it finds none.
    using ProgramLister = std::function<QCoro::Task<QStringList>()>;
    void setProgramLister(ProgramLister lister) { m_lister = std::move(lister); }
    // Where the icons of the programs found are asked for, as files by program name; without
    // one they have none.
    using IconFinder = std::function<QCoro::Task<QHash<QString, QString>>(QStringList)>;
    void setIconFinder(IconFinder finder) { m_iconFinder = std::move(finder); }
    // Looks for the programs running now, off the window's thread; `runningPrograms` follows.
    Q_INVOKABLE void findRunningPrograms();

    // Reads what the watches can see on this desktop, for the `applies` properties.
    void followApplies(AwakeWatch *fullScreenWatch, AwakeWatch *batteryWatch);

    // Loads the stored rules; entries that are not valid are left out and logged.
    QCoro::Task<> init();

    // Each answers why the change was refused, or nothing once it is stored.
    QCoro::Task<std::optional<QString>> addProgram(QString name, bool keepDisplayOn);
    QCoro::Task<std::optional<QString>> removeProgram(QString name);
    QCoro::Task<std::optional<QString>> setProgramKeepsDisplayOn(QString name, bool value);
    QCoro::Task<std::optional<QString>> setFullScreen(bool value);
    QCoro::Task<std::optional<QString>> setBatteryFloor(int percent);
    QCoro::Task<std::optional<QString>> setOnlyPluggedIn(bool value);

    // The window's entry points: they answer why a change was refused (empty where it is
    // made), and store it on a later turn.
    Q_INVOKABLE QString chooseAddProgram(const QString &name, bool keepDisplayOn);
    Q_INVOKABLE void chooseRemoveProgram(const QString &name);
    Q_INVOKABLE void chooseProgramKeepsDisplayOn(const QString &name, bool value);
    Q_INVOKABLE void chooseFullScreen(bool value);
    Q_INVOKABLE void chooseBatteryFloor(int percent);
    Q_INVOKABLE void chooseOnlyPluggedIn(bool value);

signals:
    void changed();
    void runningProgramsChanged();

private:
    // Why `name` cannot be added now, or nothing.
    [[nodiscard]] std::optional<QString> problemAdding(const QString &name) const;
    [[nodiscard]] qsizetype indexOf(const QString &name) const;
    [[nodiscard]] QVariantList programList() const;
    QCoro::Task<std::optional<QString>> storePrograms();
    QCoro::Task<std::optional<QString>> store(QString key, QVariant value);
    QCoro::Task<> listRunningPrograms();

    std::unique_ptr<TamselPreferenceStore> m_prefs;
    QList<ProgramRule> m_programs;
    bool m_fullScreen = false;
    int m_batteryFloor = 0;
    bool m_onlyPluggedIn = false;
    QPointer<AwakeWatch> m_fullScreenWatch;
    QPointer<AwakeWatch> m_batteryWatch;
    ProgramLister m_lister;
    IconFinder m_iconFinder;
    QStringList m_runningPrograms;
    QVariantMap m_runningProgramIcons;
    int m_desktopProgramCount = 0;
};
