#include "process_table.h"

#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <memory>

#if defined(Q_OS_LINUX)
#include <QByteArray>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>

#include <tlhelp32.h>
#endif

namespace {

// Runs `work` on Qt's pool of threads; its result arrives through the future.
template<typename Work> auto onPool(Work work) -> QFuture<decltype(work())> {
    using Result = decltype(work());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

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

#endif

} // namespace

#if defined(Q_OS_LINUX)

ProcessTable::Owner ProcessTable::currentOwner() {
    return Owner(::getuid());
}

ProcessTable ProcessTable::read(Owner owner, const ProcessTable &previous) {
    ProcessTable table;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return table;
    const int procFd = ::dirfd(proc);
    while (const dirent *entry = ::readdir(proc)) {
        bool isPid = false;
        const qint64 pid = QByteArrayView(entry->d_name).toLongLong(&isPid);
        if (!isPid || pid <= 0)
            continue;
        // The folder of a process belongs to the user it runs as.
        struct stat status;
        if (::fstatat(procFd, entry->d_name, &status, 0) != 0 || status.st_uid != owner)
            continue;
        const std::optional<StatLine> stat = readStat(pid);
        if (!stat || hasEnded(stat->state) || (stat->flags & kernelThreadFlag))
            continue;
        Process process{pid, stat->startTime, {}};
        const auto known = previous.processes.constFind(pid);
        if (known != previous.processes.cend() && known->startTime == process.startTime) {
            process.program = known->program;
        } else {
            process.program = programOf(pid);
            if (process.program.isEmpty())
                process.program = stat->comm;
        }
        if (!process.program.isEmpty())
            table.processes.insert(pid, process);
    }
    ::closedir(proc);
    return table;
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

ProcessTable ProcessTable::read(Owner owner, const ProcessTable &) {
    // The snapshot names each process's program itself: nothing to keep from the last read.
    ProcessTable table;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return table;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        DWORD session = 0;
        if (entry.th32ProcessID == 0 || !ProcessIdToSessionId(entry.th32ProcessID, &session) ||
            session != owner)
            continue;
        const qint64 pid = qint64(entry.th32ProcessID);
        table.processes.insert(pid, {pid, 0, QString::fromWCharArray(entry.szExeFile)});
    }
    CloseHandle(snapshot);
    return table;
}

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

ProcessTable ProcessTable::read(Owner, const ProcessTable &) {
    return {};
}

std::optional<quint64> ProcessTable::startTimeOf(qint64) {
    return std::nullopt;
}

#endif

QFuture<ProcessTable> ProcessTable::readLater(Owner owner, ProcessTable previous) {
    return onPool([owner, previous = std::move(previous)] { return read(owner, previous); });
}

QFuture<QStringList> ProcessTable::runningProgramNames() {
    return onPool([] {
        QStringList names;
        for (const Process &process : read(currentOwner()).processes)
            names.append(process.program);
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            const int order = a.compare(b, Qt::CaseInsensitive);
            return order != 0 ? order < 0 : a < b;
        });
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    });
}
