#include "clock_watch.h"

#ifdef LUMORA_DBUS_WAKE_LOCK
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#else
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>
#endif

#ifdef LUMORA_DBUS_WAKE_LOCK
ClockWatch::ClockWatch(QDBusConnection systemBus, QObject *parent) : QObject(parent) {
    // From any sender: naming logind here would make Qt ask the bus for its owner and wait. A
    // signal from elsewhere costs no more than a second look at the clock.
    systemBus.connect(QString(), QStringLiteral("/org/freedesktop/login1"),
                      QStringLiteral("org.freedesktop.login1.Manager"),
                      QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));

    m_clockTimer = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_clockTimer < 0)
        return;
    armClockTimer();
    m_clockSet = std::make_unique<QSocketNotifier>(m_clockTimer, QSocketNotifier::Read);
    connect(m_clockSet.get(), &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        // Fails with ECANCELED once the clock was set; the timer itself never expires.
        [[maybe_unused]] const auto read = ::read(m_clockTimer, &expirations, sizeof expirations);
        armClockTimer();
        emit jumped();
    });
}

ClockWatch::~ClockWatch() {
    m_clockSet.reset();
    if (m_clockTimer >= 0)
        ::close(m_clockTimer);
}

void ClockWatch::armClockTimer() {
    // An expiry at the end of time, cancelled by the kernel whenever the clock is set.
    itimerspec never{};
    never.it_value.tv_sec = std::numeric_limits<std::int32_t>::max();
    ::timerfd_settime(m_clockTimer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr);
}

void ClockWatch::onPrepareForSleep(bool starting) {
    if (!starting)
        emit jumped();
}
#else
// Windows sends both to every top-level window, the notification-area icon's among them.
class ClockWatch::WindowsMessages : public QAbstractNativeEventFilter {
public:
    explicit WindowsMessages(ClockWatch &watch) : m_watch(watch) {}

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override {
        const auto *const msg = static_cast<const MSG *>(message);
        if (msg->message == WM_TIMECHANGE ||
            (msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMRESUMEAUTOMATIC))
            QMetaObject::invokeMethod(&m_watch, &ClockWatch::jumped, Qt::QueuedConnection);
        return false;
    }

private:
    ClockWatch &m_watch;
};

ClockWatch::ClockWatch(QObject *parent)
    : QObject(parent), m_messages(std::make_unique<WindowsMessages>(*this)) {
    QCoreApplication::instance()->installNativeEventFilter(m_messages.get());
}

ClockWatch::~ClockWatch() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_messages.get());
}
#endif
