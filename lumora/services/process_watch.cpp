#include "process_watch.h"

#include <QMetaObject>

#if defined(Q_OS_LINUX)
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <QWinEventNotifier>

#include <limits>

#include <windows.h>
#endif

#if defined(Q_OS_LINUX)
struct ProcessWatch::Handle {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    void stop() {
        if (notifier)
            notifier->setEnabled(false);
    }
    ~Handle() {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

ProcessWatch::ProcessWatch(qint64 pid, QObject *parent)
    : QObject(parent), m_pid(pid), m_handle(std::make_unique<Handle>()) {
    // A pidfd becomes readable when its process ends.
    m_handle->fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (m_handle->fd < 0) {
        QMetaObject::invokeMethod(this, &ProcessWatch::end, Qt::QueuedConnection);
        return;
    }
    m_handle->notifier = std::make_unique<QSocketNotifier>(m_handle->fd, QSocketNotifier::Read);
    connect(m_handle->notifier.get(), &QSocketNotifier::activated, this, &ProcessWatch::end);
}

bool ProcessWatch::exists(qint64 pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Only a process has a pidfd: the id of one of its other threads is refused, although
    // kill() would take it for the whole process.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return false;
}
#elif defined(Q_OS_WIN)
struct ProcessWatch::Handle {
    HANDLE process = nullptr;
    std::unique_ptr<QWinEventNotifier> notifier;
    void stop() {
        if (notifier)
            notifier->setEnabled(false);
    }
    ~Handle() {
        notifier.reset();
        if (process)
            CloseHandle(process);
    }
};

ProcessWatch::ProcessWatch(qint64 pid, QObject *parent)
    : QObject(parent), m_pid(pid), m_handle(std::make_unique<Handle>()) {
    m_handle->process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!m_handle->process) {
        QMetaObject::invokeMethod(this, &ProcessWatch::end, Qt::QueuedConnection);
        return;
    }
    m_handle->notifier = std::make_unique<QWinEventNotifier>(m_handle->process);
    connect(m_handle->notifier.get(), &QWinEventNotifier::activated, this, &ProcessWatch::end);
}

bool ProcessWatch::exists(qint64 pid) {
    // Beyond a process id's 32 bits, DWORD(pid) would name another process.
    if (pid <= 0 || pid > std::numeric_limits<DWORD>::max())
        return false;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}
#else
struct ProcessWatch::Handle {
    void stop() {}
};

ProcessWatch::ProcessWatch(qint64 pid, QObject *parent)
    : QObject(parent), m_pid(pid), m_handle(std::make_unique<Handle>()) {
    // No way to watch here: the hold ends at once rather than never.
    QMetaObject::invokeMethod(this, &ProcessWatch::end, Qt::QueuedConnection);
}

bool ProcessWatch::exists(qint64) {
    return false;
}
#endif

ProcessWatch::~ProcessWatch() = default;

void ProcessWatch::end() {
    if (m_ended)
        return;
    m_ended = true;
    // The process stays ended: without this the notifier would fire again and again.
    m_handle->stop();
    emit ended();
}
