#include "screen_saver_inhibitor.h"

#include <QPointer>

#include <utility>

namespace {

const QString application = QStringLiteral("Lumora");
const QString reason =
    QStringLiteral("Lumora keeps the display on; lumora status says why and until when");

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection sessionBus, QObject *parent)
    : QObject(parent),
      m_screenSaver(std::move(sessionBus), QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("/org/freedesktop/ScreenSaver"),
                    QStringLiteral("org.freedesktop.ScreenSaver")) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    release();
}

QCoro::Task<bool> ScreenSaverInhibitor::hold() {
    QPointer guard(this);
    // Kept apart from this object, which may be gone when the answer comes.
    const BusService screenSaver = m_screenSaver;
    auto askedOwner = m_screenSaver.owner();
    const QString owner = co_await askedOwner;
    if (!guard)
        co_return false;
    if (isHeld() && owner == m_source)
        co_return true;
    // A cookie from a screen saver that has gone is void.
    m_cookie.reset();
    if (owner.isEmpty())
        co_return false;
    // Sent to the unique name, so that the cookie is given back to the one that gave it.
    auto asked = screenSaver.call(owner, QStringLiteral("Inhibit"), {application, reason});
    const QDBusMessage reply = co_await asked;
    const QVariant cookie = reply.arguments().value(0);
    if (reply.type() != QDBusMessage::ReplyMessage ||
        cookie.metaType() != QMetaType::fromType<uint>())
        co_return false;
    if (!guard) {
        // Nobody is left to give it back later.
        screenSaver.post(owner, QStringLiteral("UnInhibit"), {cookie});
        co_return false;
    }
    m_source = owner;
    m_cookie = cookie.toUInt();
    co_return true;
}

void ScreenSaverInhibitor::release() {
    if (!isHeld())
        return;
    m_screenSaver.post(m_source, QStringLiteral("UnInhibit"),
                       {QVariant::fromValue<uint>(*m_cookie)});
    m_cookie.reset();
}
