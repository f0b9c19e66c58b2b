#pragma once

#include "awake_watch.h"

#include <memory>

// Keeps the computer and its screen awake while the active window fills the screen: a film, a
// game, a presentation. On X11 the active window's _NET_WM_STATE, followed through property
// changes on a connection of its own; on Windows the shell's user notification state, asked
// every few seconds. Elsewhere (Wayland) it cannot tell, and its reading does not apply.
class FullScreenWatch : public AwakeWatch {
    Q_OBJECT

public:
    explicit FullScreenWatch(QObject *parent = nullptr);
    ~FullScreenWatch() override;

    [[nodiscard]] Kind kind() const override { return Kind::keeps; }
    [[nodiscard]] Reading reading() const override;

    // Only while enabled does it watch anything; disabled, it never matches.
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }

private:
    void assign(bool fullScreen);
    // Emits readingChanged where the reading differs from the one last told.
    void publish();

    class Platform;
    friend class Platform;
    std::unique_ptr<Platform> m_platform;
    bool m_enabled = false;
    bool m_applies = false;
    bool m_fullScreen = false;
    Reading m_published;
};
