#pragma once

#include "bus_mock.h"
#include "private_bus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QStringList>

#include <optional>

// A desktop's two buses, each a private dbus-daemon: on the system bus python-dbusmock's logind,
// on the session bus a screen saver (screen_saver_template.py). Both mocks run once start() has
// answered true; a test may stop and start either to make it vanish or come back.
class DesktopBuses {
public:
    DesktopBuses()
        : m_logind(m_system, BusMock::system, QStringLiteral("logind"),
                   QStringLiteral("org.freedesktop.login1")),
          m_screenSaver(m_session, BusMock::session, QStringLiteral(SCREEN_SAVER_TEMPLATE),
                        QStringLiteral("org.freedesktop.ScreenSaver")) {}

    [[nodiscard]] bool start() {
        return m_system.isRunning() && m_session.isRunning() && m_logind.start() &&
               m_screenSaver.start();
    }

    [[nodiscard]] BusMock &logind() { return m_logind; }
    [[nodiscard]] BusMock &screenSaver() { return m_screenSaver; }

    // Connections for the code under test, apart from the ones the mocks are asked through.
    [[nodiscard]] QDBusConnection systemBus() { return m_system.connect(QStringLiteral("lumora")); }
    [[nodiscard]] QDBusConnection sessionBus() {
        return m_session.connect(QStringLiteral("lumora"));
    }
    [[nodiscard]] QString systemAddress() const { return m_system.address(); }
    // The session bus itself, for further services a test puts on it.
    [[nodiscard]] PrivateBus &sessionDaemon() { return m_session; }
    [[nodiscard]] QString sessionAddress() const { return m_session.address(); }

    // From here on logind answers Inhibit as before, but only after `seconds` (keep it well
    // under BusService::callTimeoutMs, or a busy machine turns it into no answer); its whole
    // bus connection waits meanwhile. Answers whether the mock took the change.
    [[nodiscard]] bool slowDownLogindInhibit(int seconds) {
        // (The mock runs the code with locals of its own, which a function made in it cannot
        // see: hence the default arguments.)
        return replaceLogindInhibit(QStringLiteral(R"(import os, time
from gi.repository import GLib
from dbusmock import mockobject
time.sleep(%1)
if not hasattr(mockobject, 'inhibitors'):
    mockobject.inhibitors = []
fd_r, fd_w = os.pipe()
inhibitor = (args[0], args[1], args[2], args[3], 1000, 123456)
mockobject.inhibitors.append(inhibitor)
def dropped(fd, cond, os=os, mockobject=mockobject, inhibitor=inhibitor):
    os.close(fd)
    mockobject.inhibitors.remove(inhibitor)
    return False
GLib.unix_fd_add_full(GLib.PRIORITY_HIGH, fd_r, GLib.IO_HUP, dropped)
GLib.idle_add(os.close, fd_w)
ret = fd_w)")
                                        .arg(seconds));
    }

    // Makes logind's Inhibit run `code` (Python) in place of its own, from here on.
    [[nodiscard]] bool replaceLogindInhibit(const QString &code) {
        auto message = QDBusMessage::createMethodCall(
            m_logind.name(), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"));
        message << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("Inhibit")
                << QStringLiteral("ssss") << QStringLiteral("h") << code;
        return m_logind.probe().call(message, QDBus::Block, 5000).type() ==
               QDBusMessage::ReplyMessage;
    }

    // logind's inhibitor locks, each as "what who mode". A mock that does not answer gives a
    // list of one line that says so, which no expected list matches.
    [[nodiscard]] QStringList inhibitors() const {
        QString failure;
        const auto answer = ask(m_logind, QStringLiteral("/org/freedesktop/login1"),
                                QStringLiteral("org.freedesktop.login1.Manager"),
                                QStringLiteral("ListInhibitors"), failure);
        if (!answer)
            return {failure};
        const QDBusArgument &list = *answer;
        QStringList locks;
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            locks.append(QStringList{what, who, mode}.join(QLatin1Char(' ')));
        }
        list.endArray();
        return locks;
    }

    // How often logind's Inhibit has been called; -1 where the mock does not answer.
    [[nodiscard]] int logindInhibitCalls() const {
        QString failure;
        const auto answer =
            ask(m_logind, QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls"), failure);
        if (!answer)
            return -1;
        const QDBusArgument &log = *answer;
        int calls = 0;
        log.beginArray();
        while (!log.atEnd()) {
            qulonglong time = 0;
            QString method;
            QVariantList arguments;
            log.beginStructure();
            log >> time >> method >> arguments;
            log.endStructure();
            calls += method == QStringLiteral("Inhibit");
        }
        log.endArray();
        return calls;
    }

    // The screen saver's live inhibit requests, each as the application that made it; like
    // inhibitors() where the mock does not answer.
    [[nodiscard]] QStringList screenSaverInhibits() const {
        QString failure;
        const auto answer = ask(m_screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                QStringLiteral("org.freedesktop.DBus.Mock"),
                                QStringLiteral("ListInhibits"), failure);
        if (!answer)
            return {failure};
        const QDBusArgument &list = *answer;
        QStringList applications;
        list.beginArray();
        while (!list.atEnd()) {
            uint cookie = 0;
            QString application, reason;
            list.beginStructure();
            list >> cookie >> application >> reason;
            list.endStructure();
            applications.append(application);
        }
        list.endArray();
        return applications;
    }

private:
    // The first value of the mock's answer. Where the mock does not answer, nothing, and a line
    // that says so in `failure`.
    static std::optional<QDBusArgument> ask(const BusMock &mock, const QString &path,
                                            const QString &interface, const QString &method,
                                            QString &failure) {
        const QDBusMessage reply =
            mock.probe().call(QDBusMessage::createMethodCall(mock.name(), path, interface, method),
                              QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            failure =
                QStringLiteral("no answer from %1: %2").arg(mock.name(), reply.errorMessage());
            return std::nullopt;
        }
        return reply.arguments().value(0).value<QDBusArgument>();
    }

    PrivateBus m_system;
    PrivateBus m_session;
    BusMock m_logind;
    BusMock m_screenSaver;
};
