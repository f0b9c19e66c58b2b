#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Programs of the system's own for tests that need another process: one that ends at once, and
// one that waits until it is killed.
namespace waiting_process {

#ifdef Q_OS_WIN
inline void startEnding(QProcess &process) {
    process.start(QStringLiteral("cmd"), {QStringLiteral("/c"), QStringLiteral("exit")});
}
// cmd's pause waits for a key on its input, a pipe that nobody writes to.
inline void startWaiting(QProcess &process) {
    process.start(QStringLiteral("cmd"), {QStringLiteral("/c"), QStringLiteral("pause")});
}
#else
inline void startEnding(QProcess &process) {
    process.start(QStringLiteral("true"));
}
inline void startWaiting(QProcess &process) {
    process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
}
#endif

} // namespace waiting_process
