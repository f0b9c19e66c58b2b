#include "run_while_awake.h"

#include "keep_awake_backend.h"
#include "system_wording.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QProcess>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

void complain(const QString &text) {
    std::fprintf(stderr, "lumora: %s\n", text.toLocal8Bit().constData());
}

#ifdef Q_OS_UNIX
// The signals this process passes on, through a pipe the event loop reads (a signal handler may
// do little more than write to one).
int signalPipe[2] = {-1, -1};

// Marks a signal the kernel sent, such as the terminal's (Ctrl-C, a hang-up): those reach the
// terminal's whole foreground process group at once.
constexpr unsigned char fromTheKernel = 0x80;

void onSignal(int number, siginfo_t *info, void *) {
    const unsigned char byte =
        (number & 0x7f) | (info && info->si_code == SI_KERNEL ? fromTheKernel : 0);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Passes SIGINT, SIGTERM and SIGHUP on to `child` for as long as it lives, unless it has had
// the signal already: the terminal's signals reach the command too while it stays in this
// process's group, and a second Ctrl-C makes many programs quit without cleaning up.
class SignalRelay {
public:
    explicit SignalRelay(QProcess &child) {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier.emplace(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&*m_notifier, &QSocketNotifier::activated, &child, [&child] {
            unsigned char byte = 0;
            while (::read(signalPipe[0], &byte, 1) == 1) {
                const auto pid = pid_t(child.processId());
                if (pid <= 0 || ((byte & fromTheKernel) && ::getpgid(pid) == ::getpgrp()))
                    continue;
                ::kill(pid, byte & ~fromTheKernel);
            }
        });
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_SIGINFO;
        for (const int number : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(number, &action, nullptr);
    }
    ~SignalRelay() {
        for (const int number : {SIGINT, SIGTERM, SIGHUP})
            ::signal(number, SIG_DFL);
        m_notifier.reset();
        for (int &end : signalPipe) {
            if (end >= 0)
                ::close(end);
            end = -1;
        }
    }

private:
    std::optional<QSocketNotifier> m_notifier;
};
#else
// Elsewhere the console hands its interrupt to the whole process group, the command included.
class SignalRelay {
public:
    explicit SignalRelay(QProcess &) {}
};
#endif

} // namespace

int runWhileAwake(const QStringList &command, bool keepDisplayOn) {
    const std::unique_ptr<WakeLock> lock = chooseWakeLock();
    // Nothing draws in this process: it may wait for the answer here.
    auto asked =
        lock->acquire(keepDisplayOn ? WakeLock::Scope::systemAndDisplay : WakeLock::Scope::system);
    const WakeLock::Answer answer = QCoro::waitFor(asked);
    if (answer != WakeLock::Answer::held) {
        complain(answer == WakeLock::Answer::unavailable ? SystemWording().unsupported()
                                                         : SystemWording().refused());
        return 1;
    }

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    SignalRelay relay(child);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    child.start(command.first(), command.mid(1));
    if (child.state() != QProcess::NotRunning || child.error() != QProcess::FailedToStart)
        loop.exec();

    int status = 0;
    if (child.error() == QProcess::FailedToStart) {
        complain(QStringLiteral("cannot run %1: %2").arg(command.first(), child.errorString()));
        status = 127;
    } else if (child.exitStatus() == QProcess::CrashExit) {
        // Qt gives the number of the signal that ended the command as its exit code.
        status = 128 + child.exitCode();
    } else {
        status = child.exitCode();
    }
    auto released = lock->release();
    QCoro::waitFor(released);
    return status;
}
