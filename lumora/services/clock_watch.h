#pragma once

#include <QObject>

#ifdef LUMORA_DBUS_WAKE_LOCK
#include <QDBusConnection>
#endif

#include <memory>

class QSocketNotifier;

// Tells when the time of day may have jumped while Lumora ran: the system clock or its time
// zone was set, or the computer woke from sleep (time in which nothing of this process ran).
// On Linux a real-time timer that the kernel cancels when the clock is set, and logind's
// PrepareForSleep(false); on Windows WM_TIMECHANGE and the resume power broadcast.
class ClockWatch : public QObject {
    Q_OBJECT

public:
#ifdef LUMORA_DBUS_WAKE_LOCK
    explicit ClockWatch(QDBusConnection systemBus = QDBusConnection::systemBus(),
                        QObject *parent = nullptr);
#else
    explicit ClockWatch(QObject *parent = nullptr);
#endif
    ~ClockWatch() override;

signals:
    void jumped();

private:
#ifdef LUMORA_DBUS_WAKE_LOCK
    Q_SLOT void onPrepareForSleep(bool starting);
    void armClockTimer();

    int m_clockTimer = -1;
    std::unique_ptr<QSocketNotifier> m_clockSet;
#else
    class WindowsMessages;
    std::unique_ptr<WindowsMessages> m_messages;
#endif
};
