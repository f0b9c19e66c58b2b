#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The processes one user runs and the names of their programs, read from the system (/proc on
// Linux, a snapshot of the process list on Windows) and looked at again and again. A look reads
// only what is new since the one before: each process's program is read when the process is
// first seen, and on Linux again at each look during the process's first 30 seconds (a launcher
// that hands over to its program with exec keeps its pid), never after. On Linux a look where
// no process started since the one before (the last pid the kernel gave out has not moved)
// lists nothing.
//
// A look walks the processes: it belongs on a thread of its own, never on the GUI thread.
class ProcessTable {
public:
    // Whose processes count: a user id on Linux, a sign-in session on Windows.
    using Owner = quint32;

    struct Process {
        qint64 pid = 0;
        // When the process started, in the system's ticks since boot (Linux; 0 on Windows): a
        // pid that comes back with another start time is another process.
        quint64 startTime = 0;
        // The file name of its program, e.g. "firefox".
        QString program;

        friend bool operator==(const Process &, const Process &) = default;
    };

    explicit ProcessTable(Owner owner);
    ~ProcessTable();
    ProcessTable(const ProcessTable &) = delete;
    ProcessTable &operator=(const ProcessTable &) = delete;

    // Looks through the processes again. Answers the owner's processes that were not known at
    // the look before (at the first look, all of them), and those whose program changed since.
    QList<Process> look();
    // The owner's processes as the last look that listed them found them, by pid.
    [[nodiscard]] const QHash<qint64, Process> &processes() const { return m_processes; }
    // How many looks listed every process, rather than finding that none had started.
    [[nodiscard]] int listings() const { return m_listings; }

    [[nodiscard]] static Owner currentOwner();
    // The running processes of `owner`, in one look.
    [[nodiscard]] static QHash<qint64, Process> read(Owner owner);

    // When process `pid` started, or nothing where it runs no more (or is a zombie). Where the
    // system has no start times (Windows) a running process answers 0.
    [[nodiscard]] static std::optional<quint64> startTimeOf(qint64 pid);

    // The program names of this user's running processes, sorted, each once: for the window's
    // choice of a running program. Read on a pool thread.
    [[nodiscard]] static QFuture<QStringList> runningProgramNames();

private:
    // What a look keeps of a process it listed, also of those that are not the owner's, so that
    // nothing is read twice.
    struct Known {
        // Tells one process from a later one with the same pid without reading anything: the
        // inode of its folder in /proc, which the next process with that pid gets anew (Linux);
        // its program's file name (Windows).
        quint64 identity = 0;
        bool owned = false;
    };

    void lookAgainAtNewcomers(QList<Process> &changed);
    // Forgets what the last listing did not list: `listed` is all that is known now.
    void keepOnly(QHash<qint64, Known> listed);

    Owner m_owner;
    QHash<qint64, Known> m_known;
    QHash<qint64, Process> m_processes;
    // The owner's processes that started lately, whose program is read again at each look.
    QList<qint64> m_newcomers;
    // The last pid the kernel gave out, as the last look found it; -1 before the first.
    qint64 m_lastPid = -1;
    int m_listings = 0;
    // /proc, open from look to look (Linux).
    void *m_proc = nullptr;
};
