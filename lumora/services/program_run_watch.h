#pragma once

#include "awake_watch.h"
#include "process_table.h"
#include "program_rule.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <utility>

class ProcessWatch;

// Keeps the computer awake while one of the chosen programs runs. While there is a rule it looks
// through this user's processes now and then, on a pool thread; each process of a chosen program
// is then watched for its end, so that the end is seen at once. After the last such process ends
// the match holds for a grace period, so that a program that restarts, or hands over to another
// copy of itself, does not let go in between. Without rules nothing is read and no timer runs.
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

    // How many looks through the processes have started, whether the next is scheduled, and how
    // many processes of chosen programs are watched now: what tests can tell the watch by.
    [[nodiscard]] int scansStarted() const { return m_scansStarted; }
    [[nodiscard]] bool scanScheduled() const { return m_scanTimer.isActive(); }
    [[nodiscard]] int watchedProcesses() const { return int(m_watched.size()); }

private:
    friend class TestProgramRunWatch;

    // A process: its pid and start time, together never used twice.
    using ProcessKey = std::pair<qint64, quint64>;
    struct Watched {
        QString program;
        ProcessWatch *watch = nullptr;
    };

    void scan();
    void take(const ProcessTable &table);
    void watchIfChosen(const ProcessTable::Process &process);
    void processEnded(const ProcessKey &key);
    void stopWatching(const ProcessKey &key);
    [[nodiscard]] bool chosen(const QString &program) const;
    [[nodiscard]] bool running(const ProgramRule &rule) const;
    void endGraces();
    void scheduleGraceEnd();
    void updateReading();

    Timing m_timing;
    ProcessTable::Owner m_owner;
    QList<ProgramRule> m_rules;
    QTimer m_scanTimer;
    QTimer m_graceTimer;
    std::unique_ptr<QFutureWatcher<ProcessTable>> m_scan;
    // The last look through the processes, which names each process once.
    ProcessTable m_table;
    std::map<ProcessKey, Watched> m_watched;
    // Processes seen to end that a look through the processes may still list.
    QSet<ProcessKey> m_ended;
    // Rules whose last process ended, until when they still match.
    QHash<QString, QDeadlineTimer> m_grace;
    Reading m_reading;
    int m_scansStarted = 0;
};
