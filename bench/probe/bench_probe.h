#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSocketNotifier>

#include <atomic>
#include <cstdint>

// The benchmark's eyes inside a measured process. Each line it writes to standard output is
// "<event> <CLOCK_MONOTONIC nanoseconds> [<value>]":
//   frame <t>            a frame of the window reached the screen
// and whatever the program reports itself. It reads commands from standard input, one per line:
// "quit" ends the event loop and every other line is handed on through `command`.
//
// Nothing in it polls: between commands and frames the process sleeps as it would without it.
class BenchProbe : public QObject {
    Q_OBJECT

public:
    // `window` may be null: nothing is drawn then.
    explicit BenchProbe(QQuickWindow *window, QObject *parent = nullptr);

    // Reports the frames of `window` too (a window made later); once per window.
    void watch(QQuickWindow *window);

    // Writes "<event> <now> [<value>]" as one line.
    static void report(const char *event);
    static void report(const char *event, std::int64_t value);

signals:
    void command(const QByteArray &line);

private:
    void readCommands();

    QPointer<QQuickWindow> m_watched;
    QSocketNotifier m_input;
    QByteArray m_pending;
};
