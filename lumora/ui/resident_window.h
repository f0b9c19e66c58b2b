#pragma once

#include "tamsel_preference_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class KeepAwakeController;
class QQuickWindow;
class TrayIcon;

// What becomes of the window when the user closes it. With the lock held and the tray icon in a
// notification area at that moment, closing hides the window and Lumora goes on holding the lock
// there; otherwise closing the window ends Lumora, so the lock is never kept by a process nobody
// can see. A hidden window is destroyed, and made again when it is to be shown: while Lumora sits
// in the notification area, nothing of the window draws, reacts to the countdown or takes
// memory, and the pages it drew with go back to the system (see IdleMemory).
class ResidentWindow : public QObject {
    Q_OBJECT

public:
    static constexpr auto stillAwakeNoticeKey = "stillAwakeNoticeShown";
    static constexpr auto stillAwakeNotice =
        "Lumora is still keeping this computer awake. Find it in the notification area.";
    static constexpr auto releasedNotice =
        "Lumora released the wake lock. This computer follows its usual power policy again.";

    // Makes a new window, not shown yet; null if it cannot.
    using WindowFactory = std::function<QQuickWindow *()>;

    // `window` is the window there is, if any; `makeWindow` makes the next one. `tray` may be
    // null: Lumora has no icon anywhere.
    ResidentWindow(QQuickWindow *window, WindowFactory makeWindow, KeepAwakeController *controller,
                   TrayIcon *tray, QObject *parent = nullptr);

    // Reads whether the first-close notice has been shown; until then it counts as not shown.
    QCoro::Task<> init();

    // Shows the window, brings it to the front and gives it the keyboard.
    void showWindow();
    // Hides the window and lets it go, with everything it holds.
    void hideWindow();
    // The window while it exists.
    [[nodiscard]] QQuickWindow *window() const;
    // Hides the window where it is the active one; shows it otherwise.
    void toggleWindow();
    // Releases the lock and ends Lumora with exit code 0.
    void quit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void adopt(QQuickWindow *window);
    void windowGone();
    QCoro::Task<> noteStillAwake();

    QPointer<QQuickWindow> m_window;
    WindowFactory m_makeWindow;
    KeepAwakeController *m_controller;
    TrayIcon *m_tray;
    std::unique_ptr<TamselPreferenceStore> m_prefs;
    bool m_noticeShown = false;
};
