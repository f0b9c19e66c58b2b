/*
 * Turns the rules and the processes found into one reading, and signals when it changes.
 * setRules() hands the rules to the scan; what the scan finds goes through take() to a watch per
 * chosen process, and the end of a watched process may start a grace for its rules.
 * updateReading() derives the result anew from m_rules, m_watched and m_grace, so a change to
 * these has to be followed by a call to it.
 */
#include "program_run_watch.h"

#include "process_watch.h"
#include "program_log.h"

#include <algorithm>
#include <limits>
#include <vector>

ProgramRunWatch::ProgramRunWatch(QObject *parent) : ProgramRunWatch(Timing{}, parent) {}

ProgramRunWatch::ProgramRunWatch(Timing timing, QObject *parent)
    : AwakeWatch(parent), m_timing(timing),
      m_scan(ProcessTable::currentOwner(), m_timing.scanInterval) {
    connect(&m_scan, &ProcessScan::found, this, &ProgramRunWatch::take);
    m_graceTimer.setSingleShot(true);
    m_graceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_graceTimer, &QTimer::timeout, this, &ProgramRunWatch::endGraces);
}

ProgramRunWatch::~ProgramRunWatch() = default;

void ProgramRunWatch::setRules(const QList<ProgramRule> &rules) {
    if (rules == m_rules)
        return;
    m_rules = rules;
    if (m_rules.isEmpty()) {
        // Nothing to watch: no thread, no reading of the processes, nothing kept of them. (The
        // scan's thread is at most amid one look, a fraction of a millisecond.)
        m_scan.stop();
        m_graceTimer.stop();
        // stopWatching() erases from the map, which would break this loop, so the map is cleared
        // after it instead.
        for (auto &[key, watched] : m_watched) {
            watched.watch->disconnect(this);
            watched.watch->deleteLater();
        }
        m_watched.clear();
        m_grace.clear();
        updateReading();
        return;
    }

    // Keys are copied out first, since stopWatching() erases entries and the keys in them.
    // Processes dropped here start no grace: their rule is gone, not their program.
    std::vector<ProcessKey> unchosen;
    for (const auto &[key, watched] : m_watched) {
        if (!chosen(watched.program))
            unchosen.push_back(key);
    }
    for (const ProcessKey &key : unchosen)
        stopWatching(key);
    // A grace belongs to the rule's exact spelling: changing "firefox" to "firefox.exe" ends it
    // even where both match one program.
    for (auto grace = m_grace.begin(); grace != m_grace.end();) {
        const bool kept = std::any_of(m_rules.cbegin(), m_rules.cend(),
                                      [&](const ProgramRule &r) { return r.name == grace.key(); });
        grace = kept ? std::next(grace) : m_grace.erase(grace);
    }
    scheduleGraceEnd();
    updateReading();

    // A new rule may name a program that runs already: the scan looks now rather than at the
    // next tick.
    m_scan.choose(m_rules);
}

void ProgramRunWatch::take(const QList<ProcessTable::Process> &found) {
    if (m_rules.isEmpty())
        return;
    for (const ProcessTable::Process &process : found)
        watchIfChosen(process);
    updateReading();
}

void ProgramRunWatch::watchIfChosen(const ProcessTable::Process &process) {
    const ProcessKey key{process.pid, process.startTime};
    if (m_watched.count(key) || !chosen(process.program))
        return;
    // The watch opens before the start time is checked. On Linux, a time that still fits
    // afterwards shows that the pid had not changed hands when the watch opened; checking first
    // would leave a gap.
    auto *watch = new ProcessWatch(process.pid, this);
    // The process may have ended since the look, and its pid gone to another process: only a
    // watch on the very process that was seen counts.
    if (ProcessTable::startTimeOf(process.pid) != process.startTime) {
        delete watch;
        return;
    }
    connect(watch, &ProcessWatch::ended, this, [this, key] { processEnded(key); });
    m_watched.emplace(key, Watched{process.program, watch});
    qCDebug(programLog).noquote() << "Watching" << process.program << "process" << process.pid;
    // A restart within the grace ends it, so the next end gets a full one. The timer stays as it
    // is: if it fires with nothing expired, endGraces() sets it again.
    for (const ProgramRule &rule : std::as_const(m_rules)) {
        if (ProgramRule::matches(rule.name, process.program))
            m_grace.remove(rule.name);
    }
}

void ProgramRunWatch::processEnded(const ProcessKey &key) {
    const auto found = m_watched.find(key);
    if (found == m_watched.end())
        return;
    const QString program = found->second.program;
    qCDebug(programLog).noquote() << program << "process" << key.first << "ended";
    // The entry goes before running() is asked, or the ended process would still count. With two
    // processes of one program, the first end starts no grace, the second does.
    stopWatching(key);
    for (const ProgramRule &rule : std::as_const(m_rules)) {
        if (m_timing.grace > std::chrono::milliseconds::zero() &&
            ProgramRule::matches(rule.name, program) && !running(rule))
            m_grace.insert(rule.name, QDeadlineTimer(m_timing.grace));
    }
    scheduleGraceEnd();
    updateReading();
}

void ProgramRunWatch::stopWatching(const ProcessKey &key) {
    const auto found = m_watched.find(key);
    if (found == m_watched.end())
        return;
    // It may be the watch whose signal is being delivered.
    found->second.watch->disconnect(this);
    found->second.watch->deleteLater();
    m_watched.erase(found);
}

bool ProgramRunWatch::chosen(const QString &program) const {
    return ProgramRule::anyMatches(m_rules, program);
}

bool ProgramRunWatch::running(const ProgramRule &rule) const {
    return std::any_of(m_watched.cbegin(), m_watched.cend(), [&](const auto &entry) {
        return ProgramRule::matches(rule.name, entry.second.program);
    });
}

void ProgramRunWatch::endGraces() {
    for (auto grace = m_grace.begin(); grace != m_grace.end();)
        grace = grace->hasExpired() ? m_grace.erase(grace) : std::next(grace);
    scheduleGraceEnd();
    updateReading();
}

void ProgramRunWatch::scheduleGraceEnd() {
    if (m_grace.isEmpty()) {
        m_graceTimer.stop();
        return;
    }
    // With 12 and 30 seconds left the timer runs for 12; endGraces() then sets it for the other
    // 18.
    qint64 soonest = std::numeric_limits<qint64>::max();
    for (const QDeadlineTimer &deadline : std::as_const(m_grace))
        soonest = std::min(soonest, deadline.remainingTime());
    m_graceTimer.start(int(std::clamp<qint64>(soonest, 0, std::numeric_limits<int>::max())));
}

void ProgramRunWatch::updateReading() {
    Reading reading;
    // A rule in its grace with the display on, followed by a running one with it off, gives the
    // running one's name, ended false and keepDisplayOn true.
    for (const ProgramRule &rule : std::as_const(m_rules)) {
        const bool runs = running(rule);
        if (!runs && !m_grace.contains(rule.name))
            continue;
        if (!reading.matches) {
            reading.matches = true;
            reading.name = rule.name;
            reading.ended = !runs;
        } else if (runs && reading.ended) {
            // A program that runs names the match rather than one that has ended.
            reading.name = rule.name;
            reading.ended = false;
        }
        reading.keepDisplayOn = reading.keepDisplayOn || rule.keepDisplayOn;
    }
    if (reading == m_reading)
        return;
    // Stored before the signal, so that a slot calling reading() gets the new value.
    m_reading = reading;
    emit readingChanged();
}
