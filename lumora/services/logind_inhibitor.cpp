#include "logind_inhibitor.h"

#include <QDBusUnixFileDescriptor>
#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace {

const QString what = QStringLiteral("sleep:idle");
const QString who = QStringLiteral("Lumora");
const QString why =
    QStringLiteral("Lumora keeps the computer awake; lumora status says why and until when");
const QString mode = QStringLiteral("block");

} // namespace

LogindInhibitor::LogindInhibitor(QDBusConnection systemBus, QObject *parent)
    : QObject(parent), m_logind(std::move(systemBus), QStringLiteral("org.freedesktop.login1"),
                                QStringLiteral("/org/freedesktop/login1"),
                                QStringLiteral("org.freedesktop.login1.Manager")) {}

LogindInhibitor::~LogindInhibitor() {
    release();
}

QCoro::Task<bool> LogindInhibitor::revalidate() {
    QPointer guard(this);
    auto asked = m_logind.owner();
    const QString owner = co_await asked;
    if (!guard)
        co_return false;
    const QString previous = std::exchange(m_source, owner);
    if (isHeld() && previous != m_source) {
        release();
        co_return false;
    }
    co_return found();
}

QCoro::Task<bool> LogindInhibitor::hold() {
    if (isHeld())
        co_return true;
    if (!found())
        co_return false;
    QPointer guard(this);
    m_asking = m_source;
    auto asked = inhibit(m_logind, m_source);
    const int descriptor = co_await asked;
    if (guard)
        m_asking.clear();
    if (!guard || isHeld()) {
        // Gone meanwhile, or another request got there first: one lock is enough.
        if (descriptor >= 0)
            ::close(descriptor);
        co_return guard &&isHeld();
    }
    m_descriptor = descriptor;
    co_return isHeld();
}

QCoro::Task<bool> LogindInhibitor::renew() {
    QPointer guard(this);
    auto askedOwner = m_logind.owner();
    const QString owner = co_await askedOwner;
    if (!guard)
        co_return false;
    const QString previous = std::exchange(m_source, owner);
    if (found() && owner == previous && (isHeld() || m_asking == owner)) {
        // The lock held, or being asked for, already comes from this logind.
        co_return true;
    }
    if (!found()) {
        release();
        co_return false;
    }
    auto asked = inhibit(m_logind, owner);
    const int descriptor = co_await asked;
    if (!guard || m_source != owner) {
        // Gone meanwhile, or another logind came and is asked in turn.
        if (descriptor >= 0)
            ::close(descriptor);
        co_return false;
    }
    release();
    m_descriptor = descriptor;
    co_return isHeld();
}

QCoro::Task<int> LogindInhibitor::inhibit(BusService logind, QString source) {
    // Sent to the unique name, so that the lock surely comes from the logind asked about.
    auto asked = logind.call(source, QStringLiteral("Inhibit"), {what, who, why, mode});
    const QDBusMessage reply = co_await asked;
    // The message's copy of the descriptor closes with the message, also when nobody waits.
    const auto lock = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (reply.type() != QDBusMessage::ReplyMessage || !lock.isValid())
        co_return -1;
    // Ours is made close-on-exec whatever flags the message's copy had.
    co_return fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
}

void LogindInhibitor::release() {
    if (!isHeld())
        return;
    ::close(std::exchange(m_descriptor, -1));
}
