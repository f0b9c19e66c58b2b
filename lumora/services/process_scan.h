#pragma once

#include "process_table.h"
#include "program_rule.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

// Looks through this user's processes on a thread of its own, at once and then every interval,
// and reports each process of a chosen program once, when it is first found. The thread sleeps
// between looks and wakes for nothing else; the GUI thread hears from it only when a chosen
// program was found.
class ProcessScan : public QObject {
    Q_OBJECT

public:
    ProcessScan(ProcessTable::Owner owner, std::chrono::milliseconds interval,
                QObject *parent = nullptr);
    ~ProcessScan() override;

    // Looks for the programs that `rules` name, starting the thread where it is not running.
    // The next look comes at once, and reports every known process of the programs now
    // chosen, also those reported before.
    void choose(const QList<ProgramRule> &rules);
    // Stops the thread and forgets the processes; nothing is read until the next choice.
    void stop();

    [[nodiscard]] bool isRunning() const { return m_thread.joinable(); }
    // How many looks have started since this scan was made.
    [[nodiscard]] int looks() const { return m_looks.load(); }

signals:
    // Processes of chosen programs, on the thread this object lives in.
    void found(const QList<ProcessTable::Process> &processes);

private:
    void run(std::stop_token stop);

    ProcessTable::Owner m_owner;
    std::chrono::milliseconds m_interval;
    std::atomic<int> m_looks = 0;

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    // Guarded by m_mutex.
    QList<ProgramRule> m_rules;
    bool m_chosenAnew = false;

    std::jthread m_thread;
};
