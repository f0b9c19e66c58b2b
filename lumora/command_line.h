#pragma once

#include "fallible.h"
#include "instance_message.h"
#include "rules_message.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// What one start of the program is asked to do, read from its arguments: the window, started
// hidden or not, one of the commands on, off, status, run, rules, battery and quit, or --autostart,
// --help or
// --version. usage() shows every form and option.
struct CommandLine {
    enum class Action {
        window,
        hidden,
        on,
        off,
        status,
        run,
        rules,
        battery,
        quit,
        autostart,
        help,
        version
    };
    // What rules and battery show: the programs, the full-screen switch or the battery's limits.
    enum class Topic { programs, fullScreen, battery };

    Action action = Action::window;
    // on: --display or --no-display; run: true with --display.
    std::optional<bool> keepDisplayOn;
    // on: --for, a length counted while the computer is awake.
    std::optional<std::chrono::seconds> length;
    // on: --until, a moment on the clock.
    std::optional<QDateTime> releaseAt;
    // on: the process whose end releases the lock.
    std::optional<qint64> whilePid;
    // status: one JSON object instead of a sentence.
    bool json = false;
    // run: the program and its arguments.
    QStringList command;
    // rules and battery: the change asked for (none only shows them) and what to show after.
    instance_message::RulesRequest rulesChange;
    Topic topic = Topic::programs;
    // autostart: whether Lumora is to start when the user signs in.
    bool signInStart = false;

    // Whether this start is to open the window or to start in the notification area.
    [[nodiscard]] bool opensWindow() const {
        return action == Action::window || action == Action::hidden;
    }

    // Whether `arguments` (without the program's name) ask for one of the commands that run
    // without a window; those are read before any application object exists.
    [[nodiscard]] static bool isCommand(const QStringList &arguments);

    // Reads `arguments` (without the program's name). `now` places --for and --until in time;
    // `processExists` tells whether --while-pid names a process. The failure is one line that
    // names the problem.
    [[nodiscard]] static Fallible<CommandLine>
    parse(const QStringList &arguments, const QDateTime &now,
          const std::function<bool(qint64)> &processExists);

    // Every form and option, for --help and after a usage error.
    [[nodiscard]] static QString usage();
};
