#include "resident_window.h"

#include "keep_awake_controller.h"
#include "tray_icon.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>

ResidentWindow::ResidentWindow(QQuickWindow *window, KeepAwakeController *controller,
                               TrayIcon *tray, QObject *parent)
    : QObject(parent), m_window(window), m_controller(controller), m_tray(tray) {
    // The scene graph and its graphics resources go when the window is hidden, not only when
    // it is destroyed.
    m_window->setPersistentSceneGraph(false);
    m_window->setPersistentGraphics(false);
    m_window->installEventFilter(this);
    if (!m_tray)
        return;
    connect(m_tray, &TrayIcon::activated, this, &ResidentWindow::toggleWindow);
    connect(m_tray, &TrayIcon::showRequested, this, &ResidentWindow::showWindow);
    connect(m_tray, &TrayIcon::quitRequested, this, &ResidentWindow::quit);
    connect(m_controller, &KeepAwakeController::releasedByItself, this, [this] {
        if (m_window && !m_window->isVisible())
            m_tray->showMessage(QString::fromUtf8(releasedNotice));
    });
}

QCoro::Task<> ResidentWindow::init() {
    QPointer guard(this);
    auto obtain = TamselPreferenceStore::obtain();
    auto prefs = co_await obtain;
    if (!guard)
        co_return;
    m_prefs = std::move(prefs);
    m_noticeShown = m_noticeShown ||
                    m_prefs->readBool(QString::fromLatin1(stillAwakeNoticeKey)).value_or(false);
}

void ResidentWindow::showWindow() {
    if (!m_window)
        return;
    m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void ResidentWindow::toggleWindow() {
    if (m_window && m_window->isVisible() && m_window->isActive())
        hideWindow();
    else
        showWindow();
}

void ResidentWindow::quit() {
    m_controller->setActive(false);
    QCoreApplication::exit(0);
}

bool ResidentWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window || event->type() != QEvent::Close || !m_tray ||
        !m_controller->isActive())
        return QObject::eventFilter(watched, event);
    event->ignore();
    hideWindow();
    if (!m_noticeShown)
        noteStillAwake();
    return true;
}

void ResidentWindow::hideWindow() {
    m_window->hide();
    m_window->releaseResources();
}

QCoro::Task<> ResidentWindow::noteStillAwake() {
    m_noticeShown = true;
    m_tray->showMessage(QString::fromUtf8(stillAwakeNotice));
    if (!m_prefs)
        co_return;
    auto write = m_prefs->writeBool(QString::fromLatin1(stillAwakeNoticeKey), true);
    co_await write;
}
