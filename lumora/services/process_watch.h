#pragma once

#include <QObject>

#include <memory>

// Tells when one process ends, without polling: a pidfd the event loop watches on Linux, the
// process's handle on Windows. A process that has already ended when the watch starts (or that
// the system will not let it watch) counts as ended, on a later turn of the event loop.
class ProcessWatch : public QObject {
    Q_OBJECT

public:
    explicit ProcessWatch(qint64 pid, QObject *parent = nullptr);
    ~ProcessWatch() override;

    [[nodiscard]] qint64 pid() const { return m_pid; }
    // Whether a process `pid` exists now.
    [[nodiscard]] static bool exists(qint64 pid);

signals:
    // Once, when the process has ended.
    void ended();

private:
    void end();

    qint64 m_pid;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    bool m_ended = false;
};
