#include "bench_probe.h"

#include <QCoreApplication>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

std::int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// One write per line, so that lines written from the render thread never interleave.
void writeLine(const char *event, std::int64_t time, const std::int64_t *value) {
    char line[96];
    const int length = value
                           ? std::snprintf(line, sizeof line, "%s %lld %lld\n", event,
                                           (long long)time, (long long)*value)
                           : std::snprintf(line, sizeof line, "%s %lld\n", event, (long long)time);
    if (length > 0 && ::write(STDOUT_FILENO, line, std::size_t(length)) < 0)
        std::perror("bench probe");
}

} // namespace

BenchProbe::BenchProbe(QQuickWindow *window, QObject *parent)
    : QObject(parent), m_input(STDIN_FILENO, QSocketNotifier::Read) {
    watch(window);
    connect(&m_input, &QSocketNotifier::activated, this, &BenchProbe::readCommands);
}

void BenchProbe::watch(QQuickWindow *window) {
    if (!window || window == m_watched)
        return;
    m_watched = window;
    // frameSwapped comes from the render thread where there is one: report it right there.
    connect(
        window, &QQuickWindow::frameSwapped, this, [] { report("frame"); }, Qt::DirectConnection);
}

void BenchProbe::report(const char *event) {
    writeLine(event, monotonicNanoseconds(), nullptr);
}

void BenchProbe::report(const char *event, std::int64_t value) {
    writeLine(event, monotonicNanoseconds(), &value);
}

void BenchProbe::readCommands() {
    char buffer[256];
    const ssize_t length = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (length <= 0) {
        // The benchmark has gone: stop listening and end like "quit".
        m_input.setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    m_pending.append(buffer, length);
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QByteArray line = m_pending.left(end).trimmed();
        m_pending.remove(0, end + 1);
        if (line == "quit")
            QCoreApplication::quit();
        else
            emit command(line);
    }
}
