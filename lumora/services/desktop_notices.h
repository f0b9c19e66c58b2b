#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

// Lumora's notices, shown by the desktop's notification daemon (org.freedesktop.Notifications)
// wherever one runs, under Lumora's name, icon and menu entry, so that the daemon shows, groups
// and lets the user silence them as Lumora's. Where no daemon owns the name or the call fails, the
// notice goes to `fallback` (the notification area's own balloon). On Windows the notification
// area shows them itself, always through `fallback`.
class DesktopNotices : public QObject {
    Q_OBJECT

public:
    static constexpr auto title = "Lumora";
    // The installed icon and desktop entry (see packaging).
    // The icon the package installs in the icon theme, as the menu entry names it.
    static constexpr auto iconName = "lumora";
    static constexpr auto desktopEntry = "app.tamsel.lumora";

    using Fallback = std::function<void(const QString &title, const QString &text)>;

    explicit DesktopNotices(Fallback fallback, QObject *parent = nullptr);

    // Sends the notice and returns at once; the daemon answers later, or the fallback shows it.
    void show(const QString &text);

private:
#ifndef Q_OS_WIN
    QCoro::Task<> send(QString text);
#endif

    Fallback m_fallback;
};
