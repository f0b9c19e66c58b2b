#include "process_scan.h"

#include <QMetaObject>

ProcessScan::ProcessScan(ProcessTable::Owner owner, std::chrono::milliseconds interval,
                         QObject *parent)
    : QObject(parent), m_owner(owner), m_interval(interval) {}

ProcessScan::~ProcessScan() {
    stop();
}

void ProcessScan::choose(const QList<ProgramRule> &rules) {
    {
        const std::lock_guard lock(m_mutex);
        m_rules = rules;
        m_chosenAnew = true;
    }
    if (!m_thread.joinable())
        m_thread = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
    m_wake.notify_one();
}

void ProcessScan::stop() {
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_thread.join();
}

void ProcessScan::run(std::stop_token stop) {
    // The table lives and dies with the thread: a later start reads everything anew.
    ProcessTable table(m_owner);
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        const QList<ProgramRule> rules = m_rules;
        const bool chosenAnew = std::exchange(m_chosenAnew, false);
        lock.unlock();

        ++m_looks;
        const QList<ProcessTable::Process> changed = table.look();
        // A new choice may name a program that ran already.
        const QList<ProcessTable::Process> candidates =
            chosenAnew ? table.processes().values() : changed;
        QList<ProcessTable::Process> chosen;
        for (const ProcessTable::Process &process : candidates) {
            if (ProgramRule::anyMatches(rules, process.program))
                chosen.append(process);
        }
        if (!chosen.isEmpty()) {
            // Posted to this object's thread; dropped with the object if it goes first (the
            // destructor waits for this thread, so nothing is posted after).
            QMetaObject::invokeMethod(
                this, [this, chosen] { emit found(chosen); }, Qt::QueuedConnection);
        }

        lock.lock();
        m_wake.wait_for(lock, stop, m_interval, [this] { return m_chosenAnew; });
    }
}
