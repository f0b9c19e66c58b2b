#pragma once

#include <QString>
#include <QStringList>

// Lumora's two programs. `lumora` reads the command line and carries out its commands without a
// window; to open the window, or to start in the notification area, it hands its process over
// to `lumora-window`, which links the user interface. Built, the two lie side by side;
// installed, `lumora` is among the system's programs (/usr/bin) and `lumora-window` in Lumora's
// own folder of helper programs (/usr/libexec/lumora).
class LumoraPrograms {
public:
    static constexpr auto launcherName = "lumora";
    static constexpr auto windowName = "lumora-window";

    // The `lumora` program: this process's own, or, where this is the window program, the one
    // that hands over to it. Needs the application object.
    [[nodiscard]] static QString launcher();
    // The window program of the `lumora` program at `launcher`; empty where there is none.
    [[nodiscard]] static QString window(const QString &launcher);

    // The arguments this process was started with, without the program's name, before the
    // application object exists: on Windows from the command line's UTF-16 text, since `argv` has
    // them in the ANSI code page, which loses every character it lacks.
    [[nodiscard]] static QStringList arguments(int argc, char *argv[]);

    // `arguments` (without the program's name) without the options of Qt's window system in
    // their one-dash form (-platform xcb, -qwindowgeometry 600x780, -reverse and the like) and
    // their values: what is left is Lumora's to read, before a display is needed.
    [[nodiscard]] static QStringList withoutWindowSystemOptions(const QStringList &arguments);

    // Hands this process over to the window program with `argv` as it is: on Unix the window
    // program takes this process's place (its id, its terminal), on Windows it runs as a child
    // whose exit code this one ends with. Answers the exit code where it does not take the place,
    // 1 with the reason on standard error where it cannot start. Needs the application object.
    static int handOverToWindow(char *argv[]);
};
