#pragma once

#include "awake_watch.h"
#include "process_scan.h"
#include "process_table.h"
#include "program_rule.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QTimer>

#include <chrono>
#include <map>
#include <utility>

class ProcessWatch;

// Keeps the computer awake while one of the chosen programs runs. While there is a rule it looks
// through this user's processes now and then, on a thread of its own (ProcessScan); each process
// of a chosen program it finds is then watched for its end, so that the end is seen at once.
// After the last such process ends the match holds for a grace period, so that a program that
// restarts, or hands over to another copy of itself, does not let go in between. Without rules
// nothing is read and no thread runs.
class ProgramRunWatch : public AwakeWatch {
    Q_OBJECT

public:
    struct Timing {
        // How often the processes are looked through.
        std::chrono::milliseconds scanInterval = std::chrono::seconds(5);
        // How long a match holds after its last process ended.
        std::chrono::milliseconds grace = std::chrono::seconds(30);
    };

    explicit ProgramRunWatch(QObject *parent = nullptr);
    explicit ProgramRunWatch(Timing timing, QObject *parent = nullptr);
    ~ProgramRunWatch() override;

    [[nodiscard]] Kind kind() const override { return Kind::keeps; }
    [[nodiscard]] Reading reading() const override { return m_reading; }

    [[nodiscard]] const QList<ProgramRule> &rules() const { return m_rules; }
    void setRules(const QList<ProgramRule> &rules);

    // How many looks through the processes have started, whether more are to come, and how many
    // processes of chosen programs are watched now: what tests can tell the watch by.
    [[nodiscard]] int scansStarted() const { return m_scan.looks(); }
    [[nodiscard]] bool scanScheduled() const { return m_scan.isRunning(); }
    [[nodiscard]] int watchedProcesses() const { return int(m_watched.size()); }

private:
    friend class TestProgramRunWatch;

    // A process: its pid and start time, together never used twice.
    using ProcessKey = std::pair<qint64, quint64>;
    struct Watched {
        QString program;
        ProcessWatch *watch = nullptr;
    };

    void take(const QList<ProcessTable::Process> &found);
    void watchIfChosen(const ProcessTable::Process &process);
    void processEnded(const ProcessKey &key);
    void stopWatching(const ProcessKey &key);
    [[nodiscard]] bool chosen(const QString &program) const;
    [[nodiscard]] bool running(const ProgramRule &rule) const;
    void endGraces();
    void scheduleGraceEnd();
    void updateReading();

    Timing m_timing;
    QList<ProgramRule> m_rules;
    QTimer m_graceTimer;
    std::map<ProcessKey, Watched> m_watched;
    // Rules whose last process ended, until when they still match.
    QHash<QString, QDeadlineTimer> m_grace;
    Reading m_reading;
    // Last: its thread, which reports to this object, stops first.
    ProcessScan m_scan;
};
