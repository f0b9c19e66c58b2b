#pragma once

#include "fallible.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

// The messages between two Lumora processes of one user: a process that starts while another
// runs sends it one request and reads one reply on the local channel (InstanceServer).
//
// Each message is one line of compact JSON in UTF-8, ended by "\n" and at most `maxLineBytes`
// long with it. Every message names the version of this format under "lumora":
//
//     request   {"lumora":1,"command":"show"}
//     reply     {"lumora":1,"ok":true}
//               {"lumora":1,"ok":false,"error":"unknown command \"dance\""}
//
// A request may carry further members beside "command"; they are the command's arguments. A
// reply's further members are the command's answer. Version 1's commands:
//
//     show      shows and raises the running window.
//     on        takes the lock; its arguments are an OnRequest. Answers a Status.
//     off       releases the lock. Answers a Status.
//     status    answers a Status.
//     rules     changes the rules as its arguments (a RulesRequest) ask, or none. Answers the
//               rules (a RulesState).
//     quit      lets the computer sleep again and ends the running Lumora once its answer has
//               been read (an installer asks this of a Lumora it is about to replace).
//
// A receiver answers a request of another version, or an unknown command, with ok false and the
// reason; a line that is not such a message is dropped without an answer.
namespace instance_message {

inline constexpr int version = 1;
// Room for the longest answer, the rules (rules_message.h makes sure of it), with room to spare.
inline constexpr qsizetype maxLineBytes = 65536;

inline constexpr auto showCommand = "show";
inline constexpr auto onCommand = "on";
inline constexpr auto offCommand = "off";
inline constexpr auto statusCommand = "status";
inline constexpr auto rulesCommand = "rules";
inline constexpr auto quitCommand = "quit";
// The reason a request is refused while the running Lumora has no window yet: ask again soon.
inline constexpr auto startingReason = "starting";

// The refusal of a command this Lumora does not know. The name is cut short where a reply that
// repeats it whole would be longer than a message may be.
[[nodiscard]] QString unknownCommandReason(const QString &command);

// The longest hold a length or a time may ask for, on either side of the channel.
inline constexpr std::chrono::seconds longestHold = std::chrono::hours(7 * 24);
// The highest process id a hold may wait for: the largest pid_max Linux allows.
inline constexpr qint64 highestPid = 4194304;

// Whether a hold may last `length`: more than zero and at most `longestHold`.
[[nodiscard]] constexpr bool isHoldLength(std::chrono::seconds length) {
    return length > std::chrono::seconds(0) && length <= longestHold;
}
// Whether a hold may end at `at`, seen from `now`: at most `longestHold` ahead. (Whether the
// moment has passed is a question of its own.)
[[nodiscard]] bool isWithinLongestHold(const QDateTime &at, const QDateTime &now);
[[nodiscard]] constexpr bool isProcessId(qint64 pid) {
    return pid >= 1 && pid <= highestPid;
}

// The arguments of on. Every member may be left out:
//
//     keepDisplayOn  bool     keeps the display on too, or not; the choice is stored
//     forSeconds     number   a length, counted as the countdown counts (`forLength`)
//     releaseAt      string   a moment on the clock, ISO 8601 with its UTC offset
//     whilePid       number   the process whose end releases the lock
//
// A length, a moment or a process applies to this hold only; without any, the stored
// auto-release choice applies.
struct OnRequest {
    std::optional<bool> keepDisplayOn;
    std::optional<std::chrono::seconds> forLength;
    std::optional<QDateTime> releaseAt;
    std::optional<qint64> whilePid;

    [[nodiscard]] QJsonObject toJson() const;
    // Refuses a member of the wrong kind, a length that is no hold length, a moment without
    // its offset and a number that is no process id; members it does not know are passed over.
    [[nodiscard]] static Fallible<OnRequest> fromJson(const QJsonObject &arguments);

    bool operator==(const OnRequest &) const = default;
};

// The state of the running Lumora, as on, off and status answer it. Every member is written,
// null where it has no value:
//
//     active            bool     whether the lock is held
//     keepDisplayOn     bool     whether the display is kept on too (null: no Lumora runs)
//     releaseAt         string   when the hold ends, ISO 8601 to the second with its offset
//     remainingSeconds  number   the time left, in whole seconds
//     whilePid          number   the process whose end releases the lock
//     pending           string   "on" or "off": which way the lock is going while the system
//                                has not answered
//     displayHeld       bool     while held with the display kept on: whether anything on the
//                                desktop keeps it on (false: the screen may still turn off)
//     reason            string   while held, what holds it: "manual", "process" (whilePid),
//                                "rule" (a chosen program runs) or "fullScreen"
//     rule              string   the program whose rule holds the lock, or that the rules are
//                                paused for
//     rulesPaused       bool     whether "off" paused the rules until nothing matches (left
//                                out: false)
//     ruleEnded         bool     while a rule holds the lock: whether its program ended moments
//                                ago and the lock is kept a little longer (left out: false)
//     heldBack          string   while released, why a matching rule does not hold the lock,
//                                e.g. "the battery is at 19 %"
struct Status {
    enum class Pending { none, on, off };

    bool active = false;
    std::optional<bool> keepDisplayOn;
    std::optional<QDateTime> releaseAt;
    std::optional<qint64> remainingSeconds;
    std::optional<qint64> whilePid;
    Pending pending = Pending::none;
    std::optional<bool> displayHeld;
    std::optional<QString> reason;
    std::optional<QString> rule;
    bool rulesPaused = false;
    bool ruleEnded = false;
    std::optional<QString> heldBack;

    [[nodiscard]] QJsonObject toJson() const;
    // A member left out reads as null; "active" must be there.
    [[nodiscard]] static Fallible<Status> fromJson(const QJsonObject &answer);

    bool operator==(const Status &) const = default;
};

struct Request {
    QString command;
    // Every member of the request but "lumora" and "command".
    QJsonObject arguments;
};

struct Reply {
    bool ok = false;
    // Why the request failed; empty when it succeeded.
    QString error;
    // Every member of the reply but "lumora", "ok" and "error".
    QJsonObject answer;

    [[nodiscard]] static Reply success(QJsonObject answer = {}) { return {true, {}, answer}; }
    [[nodiscard]] static Reply failure(QString error) { return {false, std::move(error), {}}; }
};

// Both take one line, with or without its "\n". A request of another version is read, with its
// version, so that the receiver can answer it; `readRequest` fails only on what is no request.
struct VersionedRequest {
    int version = 0;
    Request request;
};
[[nodiscard]] Fallible<VersionedRequest> readRequest(QByteArrayView line);
[[nodiscard]] Fallible<Reply> readReply(QByteArrayView line);

// One line each, "\n" included.
[[nodiscard]] QByteArray encode(const Request &request);
[[nodiscard]] QByteArray encode(const Reply &reply);

} // namespace instance_message
