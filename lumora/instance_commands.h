#pragma once

#include "instance_message.h"
#include "rules_message.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

class KeepAwakeRules;
class LumoraApp;

// What the running Lumora does for each request on its channel (see instance_message.h for the
// commands and their members). A request that comes before the window exists is refused
// (`instance_message::startingReason`), except show, which is kept for when it does.
class InstanceCommands {
public:
    // `root` may still be null: Lumora is starting.
    explicit InstanceCommands(const std::unique_ptr<LumoraApp> &root) : m_root(root) {}

    // Completes when the request is carried out: for on, when the system has answered.
    QCoro::Task<instance_message::Reply> operator()(instance_message::Request request);

    // Takes back a request whose client left before its answer: an "on" that still waits for
    // the system is turned off again, unless somebody chose again meanwhile. An "off" is carried
    // out all the same: it holds nothing nobody asked for.
    void withdraw(const instance_message::Request &request);

    // Told once a client has read the successful answer to `command`: a quit ends Lumora now,
    // not before, so that the one who asked learns that it was heard.
    void delivered(const QString &command);

    // Whether a show request came before there was a window to show.
    [[nodiscard]] bool showAsked() const { return m_showAsked; }

    // The answer to on, off and status; a time left is placed on the clock from `now`.
    [[nodiscard]] static instance_message::Status statusOf(const LumoraApp &root,
                                                           const QDateTime &now);
    [[nodiscard]] static instance_message::RulesState rulesOf(const KeepAwakeRules &rules);

private:
    QCoro::Task<instance_message::Reply> on(instance_message::OnRequest request);
    QCoro::Task<instance_message::Reply> rules(instance_message::RulesRequest request);

    const std::unique_ptr<LumoraApp> &m_root;
    bool m_showAsked = false;
    // The controller's count of choices just after the newest "on" was asked.
    quint64 m_onChoice = 0;
};
