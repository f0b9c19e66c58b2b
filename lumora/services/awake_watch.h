#pragma once

#include <QObject>
#include <QString>

// One thing Lumora watches to keep the computer awake by itself, or to stop keeping it awake:
// the chosen programs running, a window full screen, the battery. The controller combines the
// watchers' readings and stays the one place that decides whether the lock is held and why.
//
// A watcher reads the system only while it has something to watch; it emits `readingChanged`
// whenever `reading()` would answer differently, and never for a reading that did not change.
class AwakeWatch : public QObject {
    Q_OBJECT

public:
    enum class Kind {
        // While it matches, the lock is held (programs, full screen).
        keeps,
        // While it matches, no lock may be held (the battery's limits).
        forbids,
    };

    struct Reading {
        // keeps: something matches now; forbids: holding is not allowed now.
        bool matches = false;
        // keeps: the matched program's name as the user wrote it in the rule, empty where the
        // watch has no names (full screen).
        QString name;
        // keeps: whether the match asks for the screen to stay on too.
        bool keepDisplayOn = false;
        // forbids: why holding is not allowed, as the notice says it, e.g. "the battery is at
        // 19 %". Empty while it matches not.
        QString why;
        // False where the watch cannot see what it watches on this system (no battery, no way
        // to tell a full-screen window): the window shows the choice as not applying.
        bool applies = true;
        // keeps: the matched program has ended, and the match holds a little longer in case it
        // starts again.
        bool ended = false;

        friend bool operator==(const Reading &, const Reading &) = default;
    };

    using QObject::QObject;

    [[nodiscard]] virtual Kind kind() const = 0;
    [[nodiscard]] virtual Reading reading() const = 0;

signals:
    void readingChanged();
};
