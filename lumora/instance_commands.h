#pragma once

#include "instance_message.h"

#include <QDateTime>

class LumoraApp;

// What the running Lumora does for each request on its channel (see instance_message.h for the
// format). Version 1's commands and their members:
//
//   show                                  shows and raises the window
//   on     [keepDisplayOn: bool]          takes the lock: with releaseAt (ISO 8601) and/or
//          [releaseAt: string]            whilePid for this hold only, otherwise by the stored
//          [whilePid: number]             auto-release choice; keepDisplayOn is stored
//   off                                   releases the lock
//   status                                answers the state, as `statusOf` writes it
//
// A request that comes before the window exists is refused (instance_message::startingReason),
// except show, which is kept for when it does.
class InstanceCommands {
public:
    // `root` may still be null: Lumora is starting.
    explicit InstanceCommands(const std::unique_ptr<LumoraApp> &root) : m_root(root) {}

    instance_message::Reply operator()(const instance_message::Request &request);

    // Whether a show request came before there was a window to show.
    [[nodiscard]] bool showAsked() const { return m_showAsked; }

    // The answer to status: active, keepDisplayOn, releaseAt (ISO 8601 or null),
    // remainingSeconds (or null), whilePid (or null).
    [[nodiscard]] static QJsonObject statusOf(const LumoraApp &root, const QDateTime &now);

private:
    instance_message::Reply on(const QJsonObject &arguments);

    const std::unique_ptr<LumoraApp> &m_root;
    bool m_showAsked = false;
};
