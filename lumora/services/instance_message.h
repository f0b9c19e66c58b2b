#pragma once

#include "fallible.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <chrono>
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
// A request may carry further members beside "command"; they are the command's arguments and
// reach the handler as they are. A reply's further members are the command's answer. Version 1
// knows these commands (InstanceCommands describes their arguments and answers):
//
//     show      shows and raises the running window
//     on        takes the lock
//     off       releases it
//     status    answers the state
//
// While the running Lumora is still starting, it refuses all but show with the error
// `startingReason`: the sender may ask again soon.
//
// A receiver answers a request of another version, or an unknown command, with ok false and the
// reason; a line that is not such a message is dropped without an answer.
namespace instance_message {

inline constexpr int version = 1;
inline constexpr qsizetype maxLineBytes = 4096;

// The longest hold a length or a time may ask for, on either side of the channel.
inline constexpr std::chrono::seconds longestHold = std::chrono::hours(7 * 24);

inline constexpr auto showCommand = "show";
inline constexpr auto onCommand = "on";
inline constexpr auto offCommand = "off";
inline constexpr auto statusCommand = "status";
inline constexpr auto startingReason = "starting";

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
