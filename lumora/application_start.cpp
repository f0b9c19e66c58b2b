#include "application_start.h"

#include "first_frame_update_check.h"
#include "instance_client.h"
#include "instance_log.h"
#include "start_up.h"
#include "tray_icon.h"
#include "update_service.h"

#include <QGuiApplication>
#include <QQuickWindow>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shobjidl.h>
#endif

#include <chrono>
#include <cstdio>
#include <utility>

using namespace std::chrono_literals;

ApplicationStart::ApplicationStart(LockMaker makeLock)
    : m_makeLock(std::move(makeLock)), m_instance(InstanceAddress::forThisUser()) {}

void ApplicationStart::choosePlatformOptions() {
#ifdef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:menus=none");
#endif
}

void ApplicationStart::setUpWindowProcess() {
    setUpLumoraProcess();
    // Wayland compositors and the desktop portal match the window to the installed menu entry by
    // this name; Windows groups the program's windows and notices under the Start menu's
    // shortcut, which the installer gives the same identifier.
    const QString applicationId = QStringLiteral("app.tamsel.lumora");
    QGuiApplication::setDesktopFileName(applicationId);
#ifdef Q_OS_WIN
    SetCurrentProcessExplicitAppUserModelID(
        reinterpret_cast<const wchar_t *>(applicationId.utf16()));
#endif
    chooseDefaultRenderer();
    nameTheScreenFont();
}

int ApplicationStart::exec(bool hidden) {
    // One Lumora per user: a second start hands over to the first and ends.
    switch (m_instance.claim()) {
    case InstanceServer::Claim::heldElsewhere:
        // Asked to start out of sight, there is nothing to show: the one that runs stays as it is.
        if (hidden)
            return 0;
        return showRunningInstance(m_instance.address());
    case InstanceServer::Claim::failed:
        qCWarning(instanceLog).noquote()
            << "running without the channel to later starts:" << m_instance.errorString();
        break;
    case InstanceServer::Claim::claimed:
        break;
    }

    m_instance.setHandler(
        [this](instance_message::Request request) { return m_commands(std::move(request)); },
        [this](const instance_message::Request &request) { m_commands.withdraw(request); });
    QObject::connect(&m_instance, &InstanceServer::delivered, &m_instance,
                     [this](const QString &command) { m_commands.delivered(command); });
    m_starting.emplace(start(hidden));
    return QCoreApplication::exec();
}

QCoro::Task<> ApplicationStart::start(bool hidden) {
    auto started = startLumora(m_makeLock(), nullptr);
    m_root = co_await started;
    // Without a notification area a hidden Lumora could not be found again.
    const bool stayHidden = hidden && !m_commands.showAsked() && TrayIcon::available();
    if (!m_root->run(stayHidden ? LumoraApp::Start::hidden : LumoraApp::Start::shown)) {
        QCoreApplication::exit(1);
        co_return;
    }
    // Where the package manager updates Lumora, nothing is checked, and no network code runs.
    if (LUMORA_UPDATE_CHECKS) {
        UpdateService *const updates = UpdateService::instance();
        checkForUpdatesAfterFirstFrame(m_root->window(), updates, [updates] { updates->init(); });
    }
    m_root->stayResident();
    if (m_started)
        m_started(*m_root);
}

int ApplicationStart::showRunningInstance(const InstanceAddress &address) {
    const auto reply = askRunningInstance(
        address.channel, {QString::fromLatin1(instance_message::showCommand), {}}, 10s);
    if (reply.ok() && reply.value()->ok)
        return 0;
    const QString reason = reply.ok() ? reply.value()->error : reply.reason();
    std::fprintf(stderr, "lumora: already running, but it did not show its window: %s\n",
                 qPrintable(reason));
    return 1;
}
