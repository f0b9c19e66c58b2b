#include "resident_window.h"

#include "idle_memory.h"
#include "keep_awake_controller.h"
#include "tray_icon.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>
#include <QTimer>

ResidentWindow::ResidentWindow(QQuickWindow *window, WindowFactory makeWindow,
                               KeepAwakeController *controller, TrayIcon *tray, QObject *parent)
    : QObject(parent), m_makeWindow(std::move(makeWindow)), m_controller(controller), m_tray(tray) {
    if (window)
        adopt(window);
    else
        windowGone(); // started hidden: what starting took need not stay
    if (!m_tray)
        return;
    connect(m_tray, &TrayIcon::activated, this, &ResidentWindow::toggleWindow);
    connect(m_tray, &TrayIcon::showRequested, this, &ResidentWindow::showWindow);
    connect(m_tray, &TrayIcon::quitRequested, this, &ResidentWindow::quit);
    connect(m_controller, &KeepAwakeController::releasedByItself, this, [this] {
        if (!m_window || !m_window->isVisible())
            m_tray->showMessage(QString::fromUtf8(releasedNotice));
    });
    connect(m_controller, &KeepAwakeController::releasedFor, this,
            [this](const QString &why) { m_tray->showMessage(SystemWording::releasedFor(why)); });
}

QCoro::Task<> ResidentWindow::init() {
    auto obtain = TamselPreferenceStore::obtainFor(this);
    auto prefs = co_await obtain;
    // Null when this object was destroyed meanwhile.
    if (!prefs)
        co_return;
    m_prefs = std::move(prefs);
    m_noticeShown = m_noticeShown ||
                    m_prefs->readBool(QString::fromLatin1(stillAwakeNoticeKey)).value_or(false);
}

QQuickWindow *ResidentWindow::window() const {
    return m_window;
}

void ResidentWindow::adopt(QQuickWindow *window) {
    m_window = window;
    m_window->installEventFilter(this);
}

void ResidentWindow::showWindow() {
    if (!m_window) {
        QQuickWindow *made = m_makeWindow ? m_makeWindow() : nullptr;
        if (!made)
            return;
        adopt(made);
    }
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
    // A lock still on its way counts as held: the answer must find Lumora there.
    const bool held = m_controller->isActive() || m_controller->turningOn();
    if (watched != m_window || event->type() != QEvent::Close || !held)
        return QObject::eventFilter(watched, event);
    // Asked now, not at start: a panel may have come (or gone) since.
    if (!m_tray || !m_tray->inNotificationArea())
        return QObject::eventFilter(watched, event);
    event->ignore();
    hideWindow();
    if (!m_noticeShown)
        noteStillAwake();
    return true;
}

void ResidentWindow::hideWindow() {
    if (!m_window)
        return;
    QQuickWindow *const going = m_window;
    m_window = nullptr;
    going->removeEventFilter(this);
    going->hide();
    // Not at once: the window may be in the middle of handling the event that hides it.
    connect(going, &QObject::destroyed, this, &ResidentWindow::windowGone);
    going->deleteLater();
}

void ResidentWindow::windowGone() {
    // What the window held goes back to the system, not to a heap kept for a window that may
    // not come back for hours; on a later turn, once everything it owned is gone too.
    QTimer::singleShot(0, this, [] { IdleMemory::release(); });
}

QCoro::Task<> ResidentWindow::noteStillAwake() {
    m_noticeShown = true;
    m_tray->showMessage(QString::fromUtf8(stillAwakeNotice));
    if (!m_prefs)
        co_return;
    auto write = m_prefs->writeBool(QString::fromLatin1(stillAwakeNoticeKey), true);
    co_await write;
}
