#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The processes this user runs and the names of their programs, read from the system: /proc on
// Linux, a snapshot of the process list on Windows. Reading walks every process, so it is done
// on a pool thread (`readLater`), never on the GUI thread.
struct ProcessTable {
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

    QHash<qint64, Process> processes;

    [[nodiscard]] static Owner currentOwner();

    // The running processes of `owner`. A process that `previous` holds with the same pid and
    // start time keeps its name from there, so each process's program is looked up once.
    [[nodiscard]] static ProcessTable read(Owner owner, const ProcessTable &previous = {});
    [[nodiscard]] static QFuture<ProcessTable> readLater(Owner owner, ProcessTable previous);

    // When process `pid` started, or nothing where it runs no more (or is a zombie). Where the
    // system has no start times (Windows) a running process answers 0.
    [[nodiscard]] static std::optional<quint64> startTimeOf(qint64 pid);

    // The program names of this user's running processes, sorted, each once: for the window's
    // choice of a running program.
    [[nodiscard]] static QFuture<QStringList> runningProgramNames();
};
