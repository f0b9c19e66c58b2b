/*
 * Turns requests and replies into single lines of JSON and back. Going out, toJson gives the
 * members of a payload, encode adds the command or the outcome, and line adds the version and the
 * newline. Coming in, readObject checks size, shape and version number, then readRequest or
 * readReply takes out the members it knows and leaves the rest as arguments or answer, which the
 * fromJson functions check as a step of their own. Input that breaks the rules comes back as a
 * Fallible with a reason.
 */
#include "instance_message.h"

#include "json_members.h"
#include "wall_clock.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace instance_message {
namespace {

// Writers and readers share these names, so changing one changes the format on the channel for
// both directions.
constexpr auto versionKey = "lumora";
constexpr auto commandKey = "command";
constexpr auto okKey = "ok";
constexpr auto errorKey = "error";

// The members of on's arguments and of a status.
constexpr auto keepDisplayOnKey = "keepDisplayOn";
constexpr auto forSecondsKey = "forSeconds";
constexpr auto releaseAtKey = "releaseAt";
constexpr auto whilePidKey = "whilePid";
constexpr auto activeKey = "active";
constexpr auto remainingSecondsKey = "remainingSeconds";
constexpr auto pendingKey = "pending";
constexpr auto pendingOn = "on";
constexpr auto pendingOff = "off";
constexpr auto displayHeldKey = "displayHeld";
constexpr auto reasonKey = "reason";
constexpr auto ruleKey = "rule";
constexpr auto rulesPausedKey = "rulesPaused";
constexpr auto ruleEndedKey = "ruleEnded";
constexpr auto heldBackKey = "heldBack";

// JSON numbers are doubles, which hold every whole number up to 2^53.
constexpr qint64 largestWholeNumber = qint64(1) << 53;

using json_members::member;
using json_members::nullOr;

// A whole number from `low` to `high`.
std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 low, qint64 high) {
    // Anything but a number becomes NaN, and every comparison with NaN is false. The range test
    // below is therefore written as a negation: NaN fails it, where a plain "too low or too high"
    // would let it through.
    const double number = value.toDouble(std::nan(""));
    // With the range 1 to 604800, 90 passes, 0 fails the range and 90.5 differs from its floor of
    // 90.
    if (!(number >= double(low) && number <= double(high)) || std::floor(number) != number)
        return std::nullopt;
    return qint64(number);
}

// An ISO 8601 date and time with its offset: without one the moment would be read in the
// receiver's time zone, which may not be the sender's.
std::optional<QDateTime> readMoment(const QJsonValue &value) {
    return wall_clock::readIso(value.toString());
}

// Qt writes a local time in ISO form without its offset. Converting to a fixed offset keeps the
// moment and adds the offset to the text, such as +02:00, which readMoment needs at the other end.
QString writeMoment(const QDateTime &at, Qt::DateFormat format) {
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(format);
}

// The object on one line, or the reason it is none. The version must be a whole number.
Fallible<QJsonObject> readObject(QByteArrayView line, int &messageVersion) {
    // Takes off one newline at most, so any newline found further down stands inside the message.
    if (line.endsWith('\n'))
        line.chop(1);
    // The 1 stands for the newline, whether or not the caller passed it: 65535 bytes without it
    // are the most that pass. The check comes before parsing, so an overlong line is never parsed.
    if (line.size() + 1 > maxLineBytes)
        return Fallible<QJsonObject>::failure(
            QStringLiteral("message longer than %1 bytes").arg(maxLineBytes));
    if (line.contains('\n'))
        return Fallible<QJsonObject>::failure(QStringLiteral("more than one line"));
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return Fallible<QJsonObject>::failure(QStringLiteral("not JSON: ") + error.errorString());
    if (!document.isObject())
        return Fallible<QJsonObject>::failure(QStringLiteral("not a JSON object"));
    QJsonObject object = document.object();
    const double number = object.value(QLatin1String(versionKey)).toDouble(std::nan(""));
    // A missing version is NaN here and fails too. The upper bound makes the cast to int below
    // well defined. Whether the version is the one spoken here is left to the callers, because
    // requests and replies treat another version differently.
    if (!(number >= 1 && number <= std::numeric_limits<int>::max() && std::floor(number) == number))
        return Fallible<QJsonObject>::failure(QStringLiteral("no version"));
    messageVersion = int(number);
    // What remains is the message's own content, so the version does not turn up among arguments
    // or answers.
    object.remove(QLatin1String(versionKey));
    return Fallible<QJsonObject>::success(object);
}

// Compact JSON has no line breaks of its own and escapes those inside strings, so the newline
// added here is the only one and marks the end of the message.
QByteArray line(QJsonObject object) {
    object.insert(QLatin1String(versionKey), version);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

bool isWithinLongestHold(const QDateTime &at, const QDateTime &now) {
    // A moment in the past gives a negative count and passes. One exactly seven days ahead gives
    // 604800 and passes; a second later fails.
    return now.secsTo(at) <= longestHold.count();
}

// Writes only the members that are set, so the receiver can tell a choice left out from one that
// is false: keepDisplayOn holding false is still written.
QJsonObject OnRequest::toJson() const {
    QJsonObject arguments;
    if (keepDisplayOn)
        arguments.insert(QLatin1String(keepDisplayOnKey), *keepDisplayOn);
    if (forLength)
        arguments.insert(QLatin1String(forSecondsKey), qint64(forLength->count()));
    // Milliseconds are kept here, while a Status writes its moment to the second.
    if (releaseAt)
        arguments.insert(QLatin1String(releaseAtKey), writeMoment(*releaseAt, Qt::ISODateWithMs));
    if (whilePid)
        arguments.insert(QLatin1String(whilePidKey), *whilePid);
    return arguments;
}

Fallible<OnRequest> OnRequest::fromJson(const QJsonObject &arguments) {
    using Read = Fallible<OnRequest>;
    const QJsonValue display = member(arguments, keepDisplayOnKey);
    const QJsonValue forSeconds = member(arguments, forSecondsKey);
    const QJsonValue releaseAt = member(arguments, releaseAtKey);
    const QJsonValue whilePid = member(arguments, whilePidKey);
    // The kinds of all four members are checked before any value is read. Below, a member that is
    // not of its kind can therefore only be one left out, and its field stays empty.
    if (!(display.isUndefined() || display.isBool()) ||
        !(forSeconds.isUndefined() || forSeconds.isDouble()) ||
        !(releaseAt.isUndefined() || releaseAt.isString()) ||
        !(whilePid.isUndefined() || whilePid.isDouble()))
        return Read::failure(QStringLiteral("on: a member of the wrong kind"));

    OnRequest request;
    if (display.isBool())
        request.keepDisplayOn = display.toBool();
    if (forSeconds.isDouble()) {
        // The same bounds as isHoldLength: 1 to 604800 seconds.
        const auto length = wholeNumber(forSeconds, 1, longestHold.count());
        if (!length)
            return Read::failure(QStringLiteral("on: forSeconds is not a length"));
        request.forLength = std::chrono::seconds(*length);
    }
    if (releaseAt.isString()) {
        // An empty result means the text could not be read, and the whole request is refused
        // rather than run without its end. How far off the moment lies is not checked here, since
        // that needs the current time; isWithinLongestHold answers it.
        request.releaseAt = readMoment(releaseAt);
        if (!request.releaseAt)
            return Read::failure(
                QStringLiteral("on: releaseAt is not a date and time with its offset"));
    }
    if (whilePid.isDouble()) {
        request.whilePid = wholeNumber(whilePid, 1, highestPid);
        if (!request.whilePid)
            return Read::failure(QStringLiteral("on: whilePid is not a process id"));
    }
    return Read::success(request);
}

QJsonObject Status::toJson() const {
    // Serves the optionals whose value QJsonValue can take directly. releaseAt has to become text
    // first, so it is handled apart below.
    const auto orNull = [](const auto &value) {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    QJsonValue pendingValue(QJsonValue::Null);
    if (pending != Pending::none)
        pendingValue = QLatin1String(pending == Pending::on ? pendingOn : pendingOff);
    return {
        {QLatin1String(activeKey), active},
        {QLatin1String(keepDisplayOnKey), orNull(keepDisplayOn)},
        {QLatin1String(releaseAtKey),
         releaseAt ? QJsonValue(writeMoment(*releaseAt, Qt::ISODate)) : QJsonValue::Null},
        {QLatin1String(remainingSecondsKey), orNull(remainingSeconds)},
        {QLatin1String(whilePidKey), orNull(whilePid)},
        {QLatin1String(pendingKey), pendingValue},
        {QLatin1String(displayHeldKey), orNull(displayHeld)},
        {QLatin1String(reasonKey), orNull(reason)},
        {QLatin1String(ruleKey), orNull(rule)},
        {QLatin1String(rulesPausedKey), rulesPaused},
        {QLatin1String(ruleEndedKey), ruleEnded},
        {QLatin1String(heldBackKey), orNull(heldBack)},
    };
}

Fallible<Status> Status::fromJson(const QJsonObject &answer) {
    using Read = Fallible<Status>;
    const QJsonValue active = member(answer, activeKey);
    const QJsonValue display = member(answer, keepDisplayOnKey);
    const QJsonValue releaseAt = member(answer, releaseAtKey);
    const QJsonValue remaining = member(answer, remainingSecondsKey);
    const QJsonValue whilePid = member(answer, whilePidKey);
    const QJsonValue pending = member(answer, pendingKey);
    const QJsonValue displayHeld = member(answer, displayHeldKey);
    const QJsonValue reason = member(answer, reasonKey);
    const QJsonValue rule = member(answer, ruleKey);
    const QJsonValue rulesPaused = member(answer, rulesPausedKey);
    const QJsonValue ruleEnded = member(answer, ruleEndedKey);
    const QJsonValue heldBack = member(answer, heldBackKey);
    // Checks kinds before any field is filled. Further down, a member that is not of its kind has
    // no value, and the field keeps its default.
    if (!nullOr(reason, &QJsonValue::isString) || !nullOr(rule, &QJsonValue::isString) ||
        !nullOr(rulesPaused, &QJsonValue::isBool) || !nullOr(ruleEnded, &QJsonValue::isBool) ||
        !nullOr(heldBack, &QJsonValue::isString))
        return Read::failure(QStringLiteral("status: a member of the wrong kind"));
    // active is the one member tested without nullOr: a status that does not say whether the lock
    // is held is refused.
    if (!active.isBool() || !nullOr(display, &QJsonValue::isBool) ||
        !nullOr(displayHeld, &QJsonValue::isBool) || !nullOr(releaseAt, &QJsonValue::isString) ||
        !nullOr(remaining, &QJsonValue::isDouble) || !nullOr(whilePid, &QJsonValue::isDouble) ||
        !nullOr(pending, &QJsonValue::isString))
        return Read::failure(QStringLiteral("status: a member of the wrong kind"));

    Status status;
    status.active = active.toBool();
    if (reason.isString())
        status.reason = reason.toString();
    if (rule.isString())
        status.rule = rule.toString();
    status.rulesPaused = rulesPaused.toBool(false);
    status.ruleEnded = ruleEnded.toBool(false);
    if (heldBack.isString())
        status.heldBack = heldBack.toString();
    if (display.isBool())
        status.keepDisplayOn = display.toBool();
    if (displayHeld.isBool())
        status.displayHeld = displayHeld.toBool();
    if (releaseAt.isString()) {
        status.releaseAt = readMoment(releaseAt);
        if (!status.releaseAt)
            return Read::failure(
                QStringLiteral("status: releaseAt is not a date and time with its offset"));
    }
    // Not held to the longest hold: a clock set back moves the end of a hold further off.
    if (remaining.isDouble()) {
        // Starts at 0, unlike the length in a request, because a hold about to end can have no
        // whole second left. The upper bound keeps to numbers a double holds exactly.
        status.remainingSeconds = wholeNumber(remaining, 0, largestWholeNumber);
        if (!status.remainingSeconds)
            return Read::failure(QStringLiteral("status: remainingSeconds is not a length"));
    }
    if (whilePid.isDouble()) {
        status.whilePid = wholeNumber(whilePid, 1, highestPid);
        if (!status.whilePid)
            return Read::failure(QStringLiteral("status: whilePid is not a process id"));
    }
    // Without a value, pending stays none. The comparison is exact, so "On" or an unknown word
    // fails the whole status instead of passing for none.
    if (pending.isString()) {
        if (pending.toString() == QLatin1String(pendingOn))
            status.pending = Pending::on;
        else if (pending.toString() == QLatin1String(pendingOff))
            status.pending = Pending::off;
        else
            return Read::failure(QStringLiteral("status: pending is neither on nor off"));
    }
    return Read::success(status);
}

Fallible<VersionedRequest> readRequest(QByteArrayView text) {
    int messageVersion = 0;
    const auto object = readObject(text, messageVersion);
    if (!object.ok())
        return Fallible<VersionedRequest>::failure(object.reason());
    QJsonObject arguments = *object.value();
    // take also removes the command, so what is left in the object is the arguments alone.
    const QJsonValue command = arguments.take(QLatin1String(commandKey));
    // Only a request of this version must have a command. One of another version passes without
    // it, with an empty command, so that the receiver still learns the version and can refuse it
    // with a reason.
    if (messageVersion == version && (!command.isString() || command.toString().isEmpty()))
        return Fallible<VersionedRequest>::failure(QStringLiteral("no command"));
    return Fallible<VersionedRequest>::success({messageVersion, {command.toString(), arguments}});
}

Fallible<Reply> readReply(QByteArrayView text) {
    int messageVersion = 0;
    const auto object = readObject(text, messageVersion);
    if (!object.ok())
        return Fallible<Reply>::failure(object.reason());
    // Unlike a request, a reply of another version is a failure at once: its members could mean
    // something else, and nobody waits for an answer to it.
    if (messageVersion != version)
        return Fallible<Reply>::failure(
            QStringLiteral("a reply of version %1, not %2").arg(messageVersion).arg(version));
    QJsonObject answer = *object.value();
    const QJsonValue ok = answer.take(QLatin1String(okKey));
    const QJsonValue error = answer.take(QLatin1String(errorKey));
    // error may be missing even when ok is false; the reply then carries an empty reason.
    if (!ok.isBool() || !(error.isUndefined() || error.isString()))
        return Fallible<Reply>::failure(QStringLiteral("not a reply"));
    return Fallible<Reply>::success({ok.toBool(), error.toString(), answer});
}

QByteArray encode(const Request &request) {
    QJsonObject object = request.arguments;
    // Inserted after the arguments were copied, so an argument that is itself named "command" is
    // overwritten and cannot change which command is sent.
    object.insert(QLatin1String(commandKey), request.command);
    return line(object);
}

QString unknownCommandReason(const QString &command) {
    constexpr qsizetype longest = 64;
    // Sizes count UTF-16 units: a name of 64 is repeated whole, one of 65 is cut and ends in an
    // ellipsis.
    if (command.size() <= longest)
        return QStringLiteral("unknown command \"%1\"").arg(command);
    // Not between the two halves of a character outside the basic plane.
    const qsizetype shown = command.at(longest - 1).isHighSurrogate() ? longest - 1 : longest;
    return QStringLiteral("unknown command \"%1…\"").arg(command.left(shown));
}

QByteArray encode(const Reply &reply) {
    QJsonObject object = reply.answer;
    object.insert(QLatin1String(okKey), reply.ok);
    // A reason is written only for a failure; the error text of a successful reply is not sent.
    if (!reply.ok)
        object.insert(QLatin1String(errorKey), reply.error);
    return line(object);
}

} // namespace instance_message
