#pragma once

#include "instance_message.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

class LumoraApp;

// What the running Lumora does for each request on its channel (see instance_message.h for the
// format). Version 1's commands and their members:
//
//   show                                  shows and raises the window
//   on     [keepDisplayOn: bool]          takes the lock: with forSeconds (counted as the
//          [forSeconds: number]           countdown is), releaseAt (ISO 8601 with its offset, a
//          [releaseAt: string]            moment on the clock) and/or whilePid for this hold
//          [whilePid: number]             only, otherwise by the stored auto-release choice;
//                                         keepDisplayOn is stored
//   off                                   releases the lock
//   status                                answers the state, as `statusOf` writes it
//
// A request that comes before the window exists is refused (instance_message::startingReason),
// except show, which is kept for when it does.
class InstanceCommands {
public:
    // `root` may still be null: Lumora is starting.
    explicit InstanceCommands(const std::unique_ptr<LumoraApp> &root) : m_root(root) {}

    // Completes when the request is carried out: for on, when the system has answered.
    QCoro::Task<instance_message::Reply> operator()(instance_message::Request request);

    // Whether a show request came before there was a window to show.
    [[nodiscard]] bool showAsked() const { return m_showAsked; }

    // The answer to status: active, keepDisplayOn, releaseAt (ISO 8601 or null),
    // remainingSeconds (or null), whilePid (or null), pending ("on", "off" or null: which way
    // the lock is going while the system has not answered).
    [[nodiscard]] static QJsonObject statusOf(const LumoraApp &root, const QDateTime &now);

private:
    QCoro::Task<instance_message::Reply> on(QJsonObject arguments);

    const std::unique_ptr<LumoraApp> &m_root;
    bool m_showAsked = false;
};
