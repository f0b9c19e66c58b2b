#include "screen_saver_inhibitor.h"

#include <utility>

namespace {

const QString application = QStringLiteral("Lumora");
const QString reason = QStringLiteral("Keeping the display on until turned off");

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection sessionBus)
    : m_screenSaver(std::move(sessionBus), QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("/org/freedesktop/ScreenSaver"),
                    QStringLiteral("org.freedesktop.ScreenSaver")) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    release();
}

bool ScreenSaverInhibitor::hold() {
    const QString owner = m_screenSaver.owner();
    if (isHeld() && owner == m_source)
        return true;
    // A cookie from a screen saver that has gone is void.
    m_cookie.reset();
    if (owner.isEmpty())
        return false;
    // Sent to the unique name, so that the cookie is given back to the one that gave it.
    const QDBusMessage reply =
        m_screenSaver.call(owner, QStringLiteral("Inhibit"), {application, reason});
    const QVariant cookie = reply.arguments().value(0);
    if (reply.type() != QDBusMessage::ReplyMessage ||
        cookie.metaType() != QMetaType::fromType<uint>())
        return false;
    m_source = owner;
    m_cookie = cookie.toUInt();
    return true;
}

void ScreenSaverInhibitor::release() {
    if (!isHeld())
        return;
    m_screenSaver.call(m_source, QStringLiteral("UnInhibit"),
                       {QVariant::fromValue<uint>(*m_cookie)});
    m_cookie.reset();
}
