#include "logind_inhibitor.h"

#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace {

const QString what = QStringLiteral("sleep:idle");
const QString who = QStringLiteral("Lumora");
const QString why = QStringLiteral("Keeping the computer awake until turned off");
const QString mode = QStringLiteral("block");

} // namespace

LogindInhibitor::LogindInhibitor(QDBusConnection systemBus)
    : m_logind(std::move(systemBus), QStringLiteral("org.freedesktop.login1"),
               QStringLiteral("/org/freedesktop/login1"),
               QStringLiteral("org.freedesktop.login1.Manager")) {}

LogindInhibitor::~LogindInhibitor() {
    release();
}

bool LogindInhibitor::answers() const {
    return m_logind.answers();
}

bool LogindInhibitor::revalidate() {
    const QString previous = std::exchange(m_source, m_logind.owner());
    if (isHeld() && previous != m_source) {
        release();
        return false;
    }
    return !m_source.isEmpty();
}

bool LogindInhibitor::hold() {
    if (isHeld())
        return true;
    if (m_source.isEmpty() && !revalidate())
        return false;
    // Sent to the unique name, so that the lock surely comes from the logind asked about.
    const QDBusMessage reply =
        m_logind.call(m_source, QStringLiteral("Inhibit"), {what, who, why, mode});
    const auto lock = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (reply.type() != QDBusMessage::ReplyMessage || !lock.isValid())
        return false;
    // The message's copy closes with `lock`; ours is made close-on-exec whatever flags the
    // message's copy had.
    m_descriptor = fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    return isHeld();
}

void LogindInhibitor::release() {
    if (!isHeld())
        return;
    ::close(std::exchange(m_descriptor, -1));
}
