#include "process_table.h"

#include "on_pool.h"

#include <algorithm>
#include <memory>
#include <utility>

#if defined(Q_OS_LINUX)
#include <QByteArray>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>

#include <tlhelp32.h>
#endif

namespace {

#if defined(Q_OS_LINUX)

// A small file of /proc in one read; empty where the process is gone.
QByteArray readSmallFile(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[1024];
    ssize_t size;
    do {
        size = ::read(fd, buffer, sizeof buffer);
    } while (size < 0 && errno == EINTR);
    ::close(fd);
    return size > 0 ? QByteArray(buffer, size) : QByteArray();
}

struct StatLine {
    QString comm;
    char state = 0;
    quint64 flags = 0;
    quint64 startTime = 0;
};

// The kernel's own threads are listed beside the processes; they run no program.
constexpr quint64 kernelThreadFlag = 0x00200000; // PF_KTHREAD

// /proc/PID/stat: "pid (comm) state ppid ... starttime ...", the process name in parentheses
// (and it may hold both spaces and parentheses), the start time the 22nd field.
std::optional<StatLine> readStat(qint64 pid) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    const QByteArray line = readSmallFile(path.constData());
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Fields from the 3rd (state) on; the flags are the 9th, the start time the 22nd.
    constexpr qsizetype flagsField = 9 - 3;
    constexpr qsizetype startTimeField = 22 - 3;
    if (fields.size() <= startTimeField || fields.front().isEmpty())
        return std::nullopt;
    bool ok = false;
    StatLine stat;
    stat.startTime = fields.at(startTimeField).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    stat.flags = fields.at(flagsField).toULongLong();
    stat.comm = QString::fromUtf8(line.mid(open + 1, close - open - 1));
    stat.state = fields.front().front();
    return stat;
}

bool hasEnded(char state) {
    // A zombie waits for its parent to collect it, a dead one is on its way out: neither runs.
    return state == 'Z' || state == 'X' || state == 'x';
}

// The file name of the process's program; empty where it cannot be read (a kernel thread, a
// process that is ending).
QString programOf(qint64 pid) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/exe";
    char target[4096];
    const ssize_t size = ::readlink(path.constData(), target, sizeof target);
    if (size <= 0 || size_t(size) >= sizeof target)
        return {};
    QByteArray file(target, size);
    // A program replaced on disk (an update) while it runs.
    static const QByteArray deleted = " (deleted)";
    if (file.endsWith(deleted))
        file.chop(deleted.size());
    return QString::fromUtf8(file.mid(file.lastIndexOf('/') + 1));
}

// Now, in the ticks of the processes' start times: since boot, with the time suspended.
quint64 ticksSinceBoot() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    static const quint64 perSecond = quint64(::sysconf(_SC_CLK_TCK));
    return quint64(now.tv_sec) * perSecond + quint64(now.tv_nsec) * perSecond / 1000000000u;
}

// Whether a process that started at `startTime` is new enough to have its program read again: a
// launcher hands over to its program (exec, same pid) within its first moments.
bool isNewcomer(quint64 startTime) {
    static const quint64 newcomerTicks = 30 * quint64(::sysconf(_SC_CLK_TCK));
    const quint64 now = ticksSinceBoot();
    return now < startTime || now - startTime <= newcomerTicks;
}

// The last pid the kernel gave out to a process or a thread, the last field of /proc/loadavg
// ("0.20 0.18 0.12 1/80 11206"); -1 where it cannot be read. It moves with every process
// started: where it has not moved, no process started.
qint64 lastPidGivenOut() {
    const QByteArray line = readSmallFile("/proc/loadavg").trimmed();
    bool ok = false;
    const qint64 pid = line.mid(line.lastIndexOf(' ') + 1).toLongLong(&ok);
    return ok ? pid : -1;
}

#endif

} // namespace

#if defined(Q_OS_LINUX)

ProcessTable::Owner ProcessTable::currentOwner() {
    return Owner(::getuid());
}

ProcessTable::ProcessTable(Owner owner) : m_owner(owner) {}

ProcessTable::~ProcessTable() {
    if (m_proc)
        ::closedir(static_cast<DIR *>(m_proc));
}

QList<ProcessTable::Process> ProcessTable::look() {
    QList<Process> changed;
    lookAgainAtNewcomers(changed);
    const qint64 lastPid = lastPidGivenOut();
    if (lastPid >= 0 && lastPid == m_lastPid)
        return changed; // No process started since the look before.
    m_lastPid = lastPid;

    if (!m_proc)
        m_proc = ::opendir("/proc");
    auto *const proc = static_cast<DIR *>(m_proc);
    if (!proc)
        return changed;
    ++m_listings;
    ::rewinddir(proc);
    const int procFd = ::dirfd(proc);
    QHash<qint64, Known> listed;
    listed.reserve(m_known.size());
    while (const dirent *entry = ::readdir(proc)) {
        bool isPid = false;
        const qint64 pid = QByteArrayView(entry->d_name).toLongLong(&isPid);
        if (!isPid || pid <= 0)
            continue;
        const auto known = m_known.constFind(pid);
        if (known != m_known.cend() && known->identity == entry->d_ino) {
            listed.insert(pid, *known);
            continue;
        }
        m_processes.remove(pid);
        // The folder of a process belongs to the user it runs as.
        struct stat status;
        if (::fstatat(procFd, entry->d_name, &status, 0) != 0)
            continue; // Ended meanwhile.
        Known process{quint64(entry->d_ino), false};
        if (status.st_uid == m_owner) {
            const std::optional<StatLine> stat = readStat(pid);
            if (!stat)
                continue;
            // A zombie, a dying process or one of the kernel's own threads runs no program, and
            // never will.
            if (!hasEnded(stat->state) && !(stat->flags & kernelThreadFlag)) {
                QString program = programOf(pid);
                if (program.isEmpty())
                    program = stat->comm;
                process.owned = !program.isEmpty();
                if (process.owned) {
                    m_processes.insert(pid, {pid, stat->startTime, program});
                    changed.append(m_processes.value(pid));
                    if (isNewcomer(stat->startTime) && !m_newcomers.contains(pid))
                        m_newcomers.append(pid);
                }
            }
        }
        listed.insert(pid, process);
    }
    keepOnly(std::move(listed));
    return changed;
}

void ProcessTable::lookAgainAtNewcomers(QList<Process> &changed) {
    for (auto pid = m_newcomers.begin(); pid != m_newcomers.end();) {
        const auto process = m_processes.find(*pid);
        if (process == m_processes.end() || !isNewcomer(process->startTime)) {
            pid = m_newcomers.erase(pid);
            continue;
        }
        // Empty where it ended meanwhile or cannot be read: the name it had stays.
        const QString program = programOf(*pid);
        if (!program.isEmpty() && program != process->program) {
            process->program = program;
            changed.append(*process);
        }
        ++pid;
    }
}

std::optional<quint64> ProcessTable::startTimeOf(qint64 pid) {
    const std::optional<StatLine> stat = readStat(pid);
    if (!stat || hasEnded(stat->state))
        return std::nullopt;
    return stat->startTime;
}

#elif defined(Q_OS_WIN)

ProcessTable::Owner ProcessTable::currentOwner() {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return Owner(session);
}

ProcessTable::ProcessTable(Owner owner) : m_owner(owner) {}

ProcessTable::~ProcessTable() = default;

QList<ProcessTable::Process> ProcessTable::look() {
    // The snapshot names each process's program itself: a pid whose name changed is another
    // process (or the same one handed over to another program).
    QList<Process> changed;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return changed;
    ++m_listings;
    QHash<qint64, Known> listed;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        const qint64 pid = qint64(entry.th32ProcessID);
        if (pid == 0)
            continue;
        const QString program = QString::fromWCharArray(entry.szExeFile);
        const quint64 identity = qHash(program);
        const auto known = m_known.constFind(pid);
        if (known != m_known.cend() && known->identity == identity) {
            listed.insert(pid, *known);
            continue;
        }
        m_processes.remove(pid);
        DWORD session = 0;
        const bool owned =
            ProcessIdToSessionId(entry.th32ProcessID, &session) && session == m_owner;
        listed.insert(pid, {identity, owned});
        if (owned) {
            m_processes.insert(pid, {pid, 0, program});
            changed.append(m_processes.value(pid));
        }
    }
    CloseHandle(snapshot);
    keepOnly(std::move(listed));
    return changed;
}

void ProcessTable::lookAgainAtNewcomers(QList<Process> &) {}

std::optional<quint64> ProcessTable::startTimeOf(qint64 pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return std::nullopt;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running ? std::optional<quint64>(0) : std::nullopt;
}

#else

ProcessTable::Owner ProcessTable::currentOwner() {
    return 0;
}

ProcessTable::ProcessTable(Owner owner) : m_owner(owner) {}

ProcessTable::~ProcessTable() = default;

QList<ProcessTable::Process> ProcessTable::look() {
    return {};
}

void ProcessTable::lookAgainAtNewcomers(QList<Process> &) {}

std::optional<quint64> ProcessTable::startTimeOf(qint64) {
    return std::nullopt;
}

#endif

void ProcessTable::keepOnly(QHash<qint64, Known> listed) {
    for (auto known = m_known.cbegin(); known != m_known.cend(); ++known) {
        if (!listed.contains(known.key()))
            m_processes.remove(known.key());
    }
    m_known = std::move(listed);
}

QHash<qint64, ProcessTable::Process> ProcessTable::read(Owner owner) {
    ProcessTable table(owner);
    table.look();
    return table.processes();
}

QFuture<QStringList> ProcessTable::runningProgramNames() {
    return onPool([] {
        QStringList names;
        for (const Process &process : read(currentOwner())) {
            // A program run from memory (a sandbox's or a runtime's helper) has no file a
            // person could name.
            if (!process.program.startsWith(QLatin1String("memfd:")))
                names.append(process.program);
        }
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            const int order = a.compare(b, Qt::CaseInsensitive);
            return order != 0 ? order < 0 : a < b;
        });
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    });
}
