/*
 * Tests the channel between a running Lumora and a process that asks it something, from the
 * message texts up to real sockets, locks and processes. The first cases turn requests, replies
 * and statuses into JSON and back, with tables of lines and members that must be refused. The
 * later ones claim an address in a temporary folder with an InstanceServer, give it a handler and
 * ask it over the socket. The server works on the test's own thread, so the question goes out from
 * a second thread while the first keeps its event loop turning. Where two processes must compete
 * or one must crash, the program starts itself again and main() plays the other Lumora.
 */
#include "instance_client.h"
#include "instance_message.h"
#include "instance_server.h"
#include "rules_message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <future>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace instance_message;
using namespace std::chrono_literals;

// The tables below have columns of these two types, which Qt Test handles through their meta
// types. The macro has to stand outside every namespace, hence the full names.
Q_DECLARE_METATYPE(instance_message::OnRequest)
Q_DECLARE_METATYPE(instance_message::Status)

namespace {

// The address of one test's Lumora, in a folder of its own.
InstanceAddress addressIn(const QTemporaryDir &dir) {
    // Only the paths are put together here. The folder goes when `dir` does, so the tests declare
    // `dir` before the server and the server is destroyed first.
    return {dir.filePath(QStringLiteral("lumora.socket")),
            dir.filePath(QStringLiteral("lumora.lock"))};
}

// Asks on a thread of its own, so that the server can answer on this one.
std::future<Fallible<Reply>> ask(const InstanceAddress &address, Request request,
                                 std::chrono::milliseconds limit = 10s) {
    // The launch policy matters: a deferred task would run only inside get(), and the polling in
    // answer() would never see it ready. Channel and request are copied into the closure, so the
    // thread does not depend on the caller's variables.
    return std::async(std::launch::async, [channel = address.channel, request, limit] {
        return askRunningInstance(channel, request, limit);
    });
}

// The reply, once it has come; the server answers meanwhile.
Fallible<Reply> answer(std::future<Fallible<Reply>> &pending) {
    // qWaitFor() runs the event loop between polls, and that is when the server accepts, reads and
    // replies. A plain get() would stop this thread, and the request would run into its limit. The
    // 30 s here lie well above the 10 s that ask() allows by default, so a slow reply is reported
    // by the asking side first.
    if (!QTest::qWaitFor([&] { return pending.wait_for(0s) == std::future_status::ready; }, 30000))
        return Fallible<Reply>::failure(QStringLiteral("the asking thread never finished"));
    // A future gives its result once; after this, `pending` is spent.
    return pending.get();
}

// This test program, run as a process of its own that claims the address in `folder`.
QProcess *claimElsewhere(const QString &how, const QString &folder) {
    // The caller owns the process and wraps it in a unique_ptr. start() does not wait, so the
    // outcome can be read only after waitForFinished(). `how` is one of the two options that
    // main() looks for.
    auto *process = new QProcess;
    process->start(QCoreApplication::applicationFilePath(), {how, folder});
    return process;
}

} // namespace

// One Lumora per user: the lock, the channel, and the messages on it.
class TestInstanceChannel : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slots in this order, and calls a test once for each row that the slot of
    // the same name with _data makes.
    void readsRequests_data();
    void readsRequests();
    void repliesSurviveTheRoundTrip();
    void onRequestsCrossTheChannel_data();
    void onRequestsCrossTheChannel();
    void statusesCrossTheChannel_data();
    void statusesCrossTheChannel();
    void membersNoLumoraSendsAreRefused_data();
    void membersNoLumoraSendsAreRefused();

    void secondClaimFindsTheFirst();
    void aRequestReachesTheHandlerAndItsReplyComesBack();
    void theLongestRulesCrossTheChannel();
    void unknownCommandsAndOtherVersionsAreRefused();
    void malformedInputIsDroppedAndTheServerGoesOn_data();
    void malformedInputIsDroppedAndTheServerGoesOn();
    void leftoversOfACrashDoNotBlockTheNextStart();
#ifndef Q_OS_WIN
    // A Unix socket's own: descriptors, the socket file and the runtime folder.
    void runningOutOfDescriptorsLeavesTheChannelOpen();
    void theChannelIsTheUsersAlone();
#endif
    void askingNobodyFailsInTime();
    void aServerThatDoesNotAnswerWellIsReported_data();
    void aServerThatDoesNotAnswerWellIsReported();
};

// Each row is a raw line and what readRequest() must make of it. The refused rows each spoil one
// thing, so that no other check can hide the one meant.
void TestInstanceChannel::readsRequests_data() {
    QTest::addColumn<QByteArray>("line");
    // Empty where the line must be refused.
    QTest::addColumn<QString>("command");
    // In refused rows the version and the arguments are fillers: readsRequests() returns before it
    // looks at them.
    QTest::addColumn<int>("version");
    QTest::addColumn<QJsonObject>("arguments");

    // The newline is a literal of its own because a raw string would keep \n as two characters.
    QTest::newRow("show") << QByteArray(R"({"lumora":1,"command":"show"})"
                                        "\n")
                          << "show" << 1 << QJsonObject();
    // The members also come in the other order here, which JSON leaves open.
    QTest::newRow("without its newline")
        << QByteArray(R"({"command":"show","lumora":1})") << "show" << 1 << QJsonObject();
    // What is neither the version nor the command ends up in the arguments: here just "for".
    QTest::newRow("arguments") << QByteArray(R"({"lumora":1,"command":"on","for":"45m"})") << "on"
                               << 1 << QJsonObject{{"for", "45m"}};
    // A later version is read, so that it can be answered.
    QTest::newRow("a later version")
        << QByteArray(R"({"lumora":2,"command":"sing"})") << "sing" << 2 << QJsonObject();
    QTest::newRow("no command") << QByteArray(R"({"lumora":1})") << "" << 0 << QJsonObject();
    QTest::newRow("empty command")
        << QByteArray(R"({"lumora":1,"command":""})") << "" << 0 << QJsonObject();
    QTest::newRow("command not text")
        << QByteArray(R"({"lumora":1,"command":7})") << "" << 0 << QJsonObject();
    QTest::newRow("no version") << QByteArray(R"({"command":"show"})") << "" << 0 << QJsonObject();
    QTest::newRow("version as text")
        << QByteArray(R"({"lumora":"1","command":"show"})") << "" << 0 << QJsonObject();
    QTest::newRow("version zero") << QByteArray(R"({"lumora":0,"command":"show"})") << "" << 0
                                  << QJsonObject();
    QTest::newRow("version not whole")
        << QByteArray(R"({"lumora":1.5,"command":"show"})") << "" << 0 << QJsonObject();
    // 1e300 is valid JSON and a whole number, so a test for wholeness lets it through. It has to
    // fail on its range, before anything turns it into an int.
    QTest::newRow("version too large")
        << QByteArray(R"({"lumora":1e300,"command":"show"})") << "" << 0 << QJsonObject();
    QTest::newRow("an array") << QByteArray(R"([1,"show"])") << "" << 0 << QJsonObject();
    QTest::newRow("not JSON") << QByteArray("show\n") << "" << 0 << QJsonObject();
    QTest::newRow("empty") << QByteArray() << "" << 0 << QJsonObject();
    // Without the line break rule this would be a good request, as JSON allows white space between
    // members. On the channel a newline ends the message.
    QTest::newRow("two lines") << QByteArray("{\"lumora\":1,\n\"command\":\"show\"}") << "" << 0
                               << QJsonObject();
    // Well-formed but for its length: the padding alone fills maxLineBytes, and the members around
    // it push the line over.
    QTest::newRow("too long") << QByteArray(R"({"lumora":1,"command":"show","pad":")") +
                                     QByteArray(maxLineBytes, 'x') + QByteArray(R"("})")
                              << "" << 0 << QJsonObject();
}

void TestInstanceChannel::readsRequests() {
    QFETCH(QByteArray, line);
    QFETCH(QString, command);
    QFETCH(int, version);
    QFETCH(QJsonObject, arguments);

    const auto read = readRequest(line);
    // A refusal must also say why, since the reason is what gets reported.
    if (command.isEmpty()) {
        QVERIFY(!read.ok());
        QVERIFY(!read.reason().isEmpty());
        return;
    }
    QVERIFY2(read.ok(), qPrintable(read.reason()));
    QCOMPARE(read.value()->version, version);
    QCOMPARE(read.value()->request.command, command);
    QCOMPARE(read.value()->request.arguments, arguments);
    // A Request carries no version of its own, so only a line in the version spoken here can be
    // encoded again and compared. The row with version 2 stops before this.
    if (version == instance_message::version) {
        const auto again = readRequest(encode(read.value()->request));
        QVERIFY(again.ok());
        QCOMPARE(again.value()->request.command, command);
        QCOMPARE(again.value()->request.arguments, arguments);
    }
}

// Covers the three shapes of a reply: plain success, success with an answer, and failure with its
// error text.
void TestInstanceChannel::repliesSurviveTheRoundTrip() {
    for (const Reply &reply : {Reply::success(), Reply::success({{"active", true}}),
                               Reply::failure(QStringLiteral("no such thing"))}) {
        const QByteArray line = encode(reply);
        QVERIFY(line.endsWith('\n'));
        // The one newline is the one at the end. Another inside the text would cut the message in
        // two for a reader that goes by lines.
        QCOMPARE(line.count('\n'), 1);
        const auto read = readReply(line);
        QVERIFY2(read.ok(), qPrintable(read.reason()));
        QCOMPARE(read.value()->ok, reply.ok);
        QCOMPARE(read.value()->error, reply.error);
        QCOMPARE(read.value()->answer, reply.answer);
    }
    // A reply is stricter than a request about the version: 2 is refused outright, where
    // readRequest() accepts it. And "ok" must be a boolean, not a text that looks like consent.
    QVERIFY(!readReply(R"({"lumora":2,"ok":true})").ok());
    QVERIFY(!readReply(R"({"lumora":1,"ok":"yes"})").ok());
}

namespace {

// 2026-12-24 18:30:15.250 at UTC+1.
QDateTime christmasEve() {
    // The offset is fixed rather than taken from the computer, so the expected text is the same in
    // every time zone. The 250 ms show whether a message keeps fractions of a second.
    return QDateTime(QDate(2026, 12, 24), QTime(18, 30, 15, 250), Qt::OffsetFromUTC, 3600);
}

} // namespace

// Each row pairs a typed request with its exact JSON, and the test goes from either side to the
// other. Members that are not set are left out of the JSON altogether.
void TestInstanceChannel::onRequestsCrossTheChannel_data() {
    QTest::addColumn<OnRequest>("typed");
    QTest::addColumn<QJsonObject>("wire");

    QTest::newRow("nothing") << OnRequest{} << QJsonObject();
    // 90 minutes travel as 90 * 60 = 5400 seconds, and the moment keeps its milliseconds.
    QTest::newRow("everything") << OnRequest{true, 90min, christmasEve(), 4242}
                                << QJsonObject{{"keepDisplayOn", true},
                                               {"forSeconds", 5400},
                                               {"releaseAt", "2026-12-24T18:30:15.250+01:00"},
                                               {"whilePid", 4242}};
    // A moment keeps the offset it was given in, whatever this process's time zone.
    QTest::newRow("in UTC") << OnRequest{false, std::nullopt, christmasEve().toUTC(), std::nullopt}
                            << QJsonObject{{"keepDisplayOn", false},
                                           {"releaseAt", "2026-12-24T17:30:15.250Z"}};
    // The wire side spells the numbers out instead of using the constants, so changing longestHold
    // or highestPid shows up here. The first values beyond them, 604801 seconds and process
    // 4194305, are among the refused rows further down.
    QTest::newRow("the limits") << OnRequest{std::nullopt, longestHold, std::nullopt, highestPid}
                                << QJsonObject{{"forSeconds", 7 * 24 * 3600},
                                               {"whilePid", 4194304}};
    // The lower ends of both ranges; zero is refused for either.
    QTest::newRow("one second") << OnRequest{std::nullopt, 1s, std::nullopt, 1}
                                << QJsonObject{{"forSeconds", 1}, {"whilePid", 1}};
}

void TestInstanceChannel::onRequestsCrossTheChannel() {
    QFETCH(OnRequest, typed);
    QFETCH(QJsonObject, wire);

    QCOMPARE(typed.toJson(), wire);
    const auto read = OnRequest::fromJson(wire);
    QVERIFY2(read.ok(), qPrintable(read.reason()));
    QVERIFY(*read.value() == typed);
    // Comparing two QDateTime values compares instants: 18:30:15.250+01:00 equals 17:30:15.250Z.
    // The equality above could therefore hold with the offset lost, so the offset is compared by
    // itself.
    QCOMPARE(read.value()->releaseAt.has_value(), typed.releaseAt.has_value());
    if (typed.releaseAt)
        QCOMPARE(read.value()->releaseAt->offsetFromUtc(), typed.releaseAt->offsetFromUtc());
}

// As for the requests, each row is checked in both directions. The moment in the "held" row is
// first cut back by its 250 ms to 18:30:15.000: a status is written to the second, and a fraction
// would not come back equal.
void TestInstanceChannel::statusesCrossTheChannel_data() {
    QTest::addColumn<Status>("typed");
    QTest::addColumn<QJsonObject>("wire");

    // Sets the first seven members by position. The others keep their defaults, and the rows about
    // rules set them by name below. A new member among the first seven would shift the values
    // here.
    const auto status = [](bool active, std::optional<bool> display,
                           std::optional<QDateTime> releaseAt, std::optional<qint64> remaining,
                           std::optional<qint64> pid, Status::Pending pending,
                           std::optional<bool> displayHeld = std::nullopt) {
        return Status{active, display, releaseAt, remaining, pid, pending, displayHeld};
    };
    // Unlike an on request, a status writes each member, with null for what is not set.
    const QJsonValue null(QJsonValue::Null);
    // What status says while no Lumora runs.
    QTest::newRow("nobody") << Status{}
                            << QJsonObject{{"active", false},     {"keepDisplayOn", null},
                                           {"releaseAt", null},   {"remainingSeconds", null},
                                           {"whilePid", null},    {"pending", null},
                                           {"displayHeld", null}, {"reason", null},
                                           {"rule", null},        {"rulesPaused", false},
                                           {"ruleEnded", false},  {"heldBack", null}};
    // To the second, as a person reads it.
    QTest::newRow("held") << status(true, false, christmasEve().addMSecs(-250), 5400, 4242,
                                    Status::Pending::none)
                          << QJsonObject{{"active", true},
                                         {"keepDisplayOn", false},
                                         {"releaseAt", "2026-12-24T18:30:15+01:00"},
                                         {"remainingSeconds", 5400},
                                         {"whilePid", 4242},
                                         {"pending", null},
                                         {"displayHeld", null},
                                         {"reason", null},
                                         {"rule", null},
                                         {"rulesPaused", false},
                                         {"ruleEnded", false},
                                         {"heldBack", null}};
    // displayHeld has three states: true, false and unknown. False must arrive as false and not as
    // the null of the rows that leave it out.
    QTest::newRow("held, nothing keeps the screen on")
        << status(true, true, {}, {}, {}, Status::Pending::none, false)
        << QJsonObject{{"active", true},           {"keepDisplayOn", true}, {"releaseAt", null},
                       {"remainingSeconds", null}, {"whilePid", null},      {"pending", null},
                       {"displayHeld", false},     {"reason", null},        {"rule", null},
                       {"rulesPaused", false},     {"ruleEnded", false},    {"heldBack", null}};
    // While a change is pending, `active` still tells the state before it: false while turning on,
    // true while turning off.
    QTest::newRow("turning on") << status(false, true, {}, {}, {}, Status::Pending::on)
                                << QJsonObject{{"active", false},     {"keepDisplayOn", true},
                                               {"releaseAt", null},   {"remainingSeconds", null},
                                               {"whilePid", null},    {"pending", "on"},
                                               {"displayHeld", null}, {"reason", null},
                                               {"rule", null},        {"rulesPaused", false},
                                               {"ruleEnded", false},  {"heldBack", null}};
    // No time left is a value: 0 stays 0 on the wire and must not become null, which stands for no
    // time limit being given.
    QTest::newRow("turning off") << status(true, true, {}, 0, {}, Status::Pending::off, true)
                                 << QJsonObject{{"active", true},      {"keepDisplayOn", true},
                                                {"releaseAt", null},   {"remainingSeconds", 0},
                                                {"whilePid", null},    {"pending", "off"},
                                                {"displayHeld", true}, {"reason", null},
                                                {"rule", null},        {"rulesPaused", false},
                                                {"ruleEnded", false},  {"heldBack", null}};
    // Kept in a variable because the last row builds on it.
    Status rule = status(true, true, {}, {}, {}, Status::Pending::none, true);
    rule.reason = QStringLiteral("rule");
    rule.rule = QStringLiteral("render-job");
    QTest::newRow("held by a rule")
        << rule
        << QJsonObject{{"active", true},           {"keepDisplayOn", true}, {"releaseAt", null},
                       {"remainingSeconds", null}, {"whilePid", null},      {"pending", null},
                       {"displayHeld", true},      {"reason", "rule"},      {"rule", "render-job"},
                       {"rulesPaused", false},     {"ruleEnded", false},    {"heldBack", null}};
    // A rule can be named without anything being held: `active` and `reason` stay unset, and
    // rulesPaused tells why.
    Status paused;
    paused.keepDisplayOn = true;
    paused.rule = QStringLiteral("render-job");
    paused.rulesPaused = true;
    QTest::newRow("rules paused") << paused
                                  << QJsonObject{{"active", false},      {"keepDisplayOn", true},
                                                 {"releaseAt", null},    {"remainingSeconds", null},
                                                 {"whilePid", null},     {"pending", null},
                                                 {"displayHeld", null},  {"reason", null},
                                                 {"rule", "render-job"}, {"rulesPaused", true},
                                                 {"ruleEnded", false},   {"heldBack", null}};
    // The same state with the other cause: the rules are not paused, and heldBack carries the
    // explanation as text.
    Status heldBack;
    heldBack.keepDisplayOn = true;
    heldBack.rule = QStringLiteral("render-job");
    heldBack.heldBack = QStringLiteral("the battery is at 19 %");
    QTest::newRow("a rule held back")
        << heldBack << QJsonObject{{"active", false},      {"keepDisplayOn", true},
                                   {"releaseAt", null},    {"remainingSeconds", null},
                                   {"whilePid", null},     {"pending", null},
                                   {"displayHeld", null},  {"reason", null},
                                   {"rule", "render-job"}, {"rulesPaused", false},
                                   {"ruleEnded", false},   {"heldBack", "the battery is at 19 %"}};
    // Differs from the row "held by a rule" in one member. Taking the JSON from toJson() proves
    // enough here, because that row already compares the same status with JSON written out by
    // hand.
    Status ended = rule;
    ended.ruleEnded = true;
    QJsonObject endedWire = rule.toJson();
    endedWire.insert("ruleEnded", true);
    QTest::newRow("held after the rule's program ended") << ended << endedWire;
}

void TestInstanceChannel::statusesCrossTheChannel() {
    QFETCH(Status, typed);
    QFETCH(QJsonObject, wire);

    QCOMPARE(typed.toJson(), wire);
    // Reads the JSON of the table and not the output of toJson(), so a mistake made alike in
    // writing and reading cannot cancel itself out.
    const auto read = Status::fromJson(wire);
    QVERIFY2(read.ok(), qPrintable(read.reason()));
    QVERIFY(*read.value() == typed);
}

// Each row names the kind of message, its JSON and the exact reason. First comes the kind of a
// member, then its value: "45m" is of the wrong kind, while 0 is a number but not a length.
void TestInstanceChannel::membersNoLumoraSendsAreRefused_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("wire");
    QTest::addColumn<QString>("reason");

    const auto on = [](const char *name, QJsonObject wire, const char *reason) {
        QTest::newRow(name) << "on" << wire << QString::fromUtf8(reason);
    };
    const char *wrongKind = "on: a member of the wrong kind";
    const char *noLength = "on: forSeconds is not a length";
    const char *noMoment = "on: releaseAt is not a date and time with its offset";
    const char *noProcess = "on: whilePid is not a process id";
    on("display as text", {{"keepDisplayOn", "yes"}}, wrongKind);
    on("length as text", {{"forSeconds", "45m"}}, wrongKind);
    on("moment as a number", {{"releaseAt", 1798133415}}, wrongKind);
    // An on request leaves out what it does not set, so null is refused here, although a status
    // uses it for just that.
    on("process as null", {{"whilePid", QJsonValue::Null}}, wrongKind);
    on("no length", {{"forSeconds", 0}}, noLength);
    // One second past the limit: 7 * 24 * 3600 + 1 = 604801.
    on("beyond 7 days", {{"forSeconds", 7 * 24 * 3600 + 1}}, noLength);
    on("part of a second", {{"forSeconds", 1.5}}, noLength);
    // Without an offset the moment would depend on the time zone of whoever reads it, so it is
    // refused instead of being taken as local time.
    on("moment without its offset", {{"releaseAt", "2026-12-24T18:30:00"}}, noMoment);
    on("no moment", {{"releaseAt", "tomorrow"}}, noMoment);
    on("process zero", {{"whilePid", 0}}, noProcess);
    on("process above the highest", {{"whilePid", 4194305}}, noProcess);
    // As with the version above, a whole number far outside the range, which must be turned down
    // before it is made an integer.
    on("process beyond any number", {{"whilePid", 1e300}}, noProcess);

    // Apart from the rows about `active` itself, these give it a proper value, so that the member
    // in question is the only thing wrong.
    const auto status = [](const char *name, QJsonObject wire, const char *reason) {
        QTest::newRow(name) << "status" << wire << QString::fromUtf8(reason);
    };
    // `active` is the one member a status cannot do without; its absence is reported like a wrong
    // kind.
    status("status without active", {{"keepDisplayOn", true}},
           "status: a member of the wrong kind");
    status("status active as text", {{"active", "true"}}, "status: a member of the wrong kind");
    status("status time left below zero", {{"active", true}, {"remainingSeconds", -1}},
           "status: remainingSeconds is not a length");
    status("status moment without its offset",
           {{"active", true}, {"releaseAt", "2026-12-24T18:30:00"}},
           "status: releaseAt is not a date and time with its offset");
    status("status process above the highest", {{"active", true}, {"whilePid", 4194305}},
           "status: whilePid is not a process id");
    status("status pending sideways", {{"active", false}, {"pending", "maybe"}},
           "status: pending is neither on nor off");
    status("status display held as text", {{"active", true}, {"displayHeld", "no"}},
           "status: a member of the wrong kind");
}

void TestInstanceChannel::membersNoLumoraSendsAreRefused() {
    QFETCH(QString, command);
    QFETCH(QJsonObject, wire);
    QFETCH(QString, reason);

    // The table knows two commands, so whatever is not an on request is read as a status.
    if (command == QLatin1String(onCommand)) {
        const auto read = OnRequest::fromJson(wire);
        QVERIFY(!read.ok());
        QCOMPARE(read.reason(), reason);
    } else {
        const auto read = Status::fromJson(wire);
        QVERIFY(!read.ok());
        QCOMPARE(read.reason(), reason);
    }
}

void TestInstanceChannel::secondClaimFindsTheFirst() {
    QTemporaryDir dir;
    InstanceServer first(addressIn(dir));
    QCOMPARE(first.claim(), InstanceServer::Claim::claimed);

    // What counts is a claim by another process.
    std::unique_ptr<QProcess> second(claimElsewhere(QStringLiteral("--claim"), dir.path()));
    // This thread's event loop stands still while it waits, so the second process has to learn
    // that the address is held without any answer from `first`.
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->readAllStandardOutput().trimmed(), QByteArray("heldElsewhere"));
}

void TestInstanceChannel::aRequestReachesTheHandlerAndItsReplyComesBack() {
    QTemporaryDir dir;
    InstanceServer server(addressIn(dir));
    QCOMPARE(server.claim(), InstanceServer::Claim::claimed);
    QList<Request> received;
    // The handler is a coroutine and takes the request by value: the value lives in the
    // coroutine's frame, where a reference could outlast what it refers to. It runs on this
    // thread, from the event loop inside answer(), so `received` needs no lock.
    server.setHandler([&received](Request request) -> QCoro::Task<Reply> {
        received.append(request);
        co_return Reply::success({{"shown", true}});
    });

    auto pending = ask(server.address(), {QStringLiteral("show"), {{"from", "test"}}});
    const auto reply = answer(pending);
    // Two levels of success: reply.ok() says that a readable reply came back, and the `ok` inside
    // it says what the other Lumora made of the request.
    QVERIFY2(reply.ok(), qPrintable(reply.reason()));
    QVERIFY(reply.value()->ok);
    QCOMPARE(reply.value()->answer, QJsonObject({{"shown", true}}));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().command, QStringLiteral("show"));
    QCOMPARE(received.first().arguments, QJsonObject({{"from", "test"}}));
}

// Every rule at its longest name, each byte a quote that JSON doubles: the answer to a rules
// request still fits in one message both ways.
void TestInstanceChannel::theLongestRulesCrossTheChannel() {
    RulesState rules;
    // maxNameBytes - 2 quotes and a number of two digits make exactly maxNameBytes. The number,
    // "00", "01" and so on, keeps the names apart. In JSON each quote becomes \" and takes two
    // bytes, so the text is nearly twice as long as the names.
    for (int i = 0; i < ProgramRule::maxRules; ++i)
        rules.programs.append({QString(ProgramRule::maxNameBytes - 2, u'"') +
                                   QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')),
                               true});
    QTemporaryDir dir;
    InstanceServer server(addressIn(dir));
    QCOMPARE(server.claim(), InstanceServer::Claim::claimed);
    server.setHandler(
        [&rules](Request) -> QCoro::Task<Reply> { co_return Reply::success(rules.toJson()); });
    auto pending = ask(server.address(), {QStringLiteral("rules"), {}});
    const auto reply = answer(pending);
    QVERIFY2(reply.ok(), qPrintable(reply.reason()));
    QVERIFY(reply.value()->ok);
    const auto read = RulesState::fromJson(reply.value()->answer);
    QVERIFY2(read.ok(), qPrintable(read.reason()));
    // The names are compared too, since a reply that fits could still have been cut short.
    QCOMPARE(read.value()->programs, rules.programs);
}

void TestInstanceChannel::unknownCommandsAndOtherVersionsAreRefused() {
    QTemporaryDir dir;
    InstanceServer server(addressIn(dir));
    QCOMPARE(server.claim(), InstanceServer::Claim::claimed);

    // Before a handler is set, nothing is done.
    auto early = ask(server.address(), {QStringLiteral("show"), {}});
    auto reply = answer(early);
    // The channel itself works at this point: the reply arrives and is readable, and only its
    // content is a refusal.
    QVERIFY(reply.ok());
    QVERIFY(!reply.value()->ok);
    QCOMPARE(reply.value()->error, QStringLiteral("not ready"));

    int handled = 0;
    server.setHandler([&handled](Request) -> QCoro::Task<Reply> {
        ++handled;
        co_return Reply::success();
    });
    // A later Lumora's request: the answer says which version this one speaks.
    QLocalSocket socket;
    // askRunningInstance() takes a Request, which has no place for a version, so the line goes
    // through a bare socket.
    socket.connectToServer(server.address().channel);
    QVERIFY(socket.waitForConnected(5000));
    socket.write(R"({"lumora":2,"command":"show"})"
                 "\n");
    // The wait has to run the event loop, because the server reads and answers on this same
    // thread.
    QTRY_VERIFY_WITH_TIMEOUT(socket.canReadLine(), 10000);
    // readReply() accepts only version 1, so this also shows that the refusal is written in this
    // Lumora's version and not in the one asked with.
    const auto refused = readReply(socket.readLine());
    QVERIFY(refused.ok());
    QVERIFY(!refused.value()->ok);
    QCOMPARE(refused.value()->error, QStringLiteral("this Lumora speaks version 1, not 2"));
    // The version is checked before the handler is called.
    QCOMPARE(handled, 0);

    // The refusal of a long unknown name still fits in a message, and stays valid UTF-16.
    for (const QString &name :
         {QString(maxLineBytes, u'x'), QString(63, u'x') + QStringLiteral("😀x")}) {
        // The first name is as long as a whole message and must be shortened. In the second the
        // emoji takes two UTF-16 units, at index 63 and 64, so a cut after 64 units would leave
        // half a pair, which is not valid UTF-16.
        const QString reason = unknownCommandReason(name);
        QVERIFY(encode(Reply::failure(reason)).size() <= maxLineBytes);
        QVERIFY(reason.isValidUtf16());
        QVERIFY(reason.startsWith(QStringLiteral("unknown command \"xxx")));
    }
}

void TestInstanceChannel::malformedInputIsDroppedAndTheServerGoesOn_data() {
    QTest::addColumn<QByteArray>("bytes");
    // True where the client stays and the server must be the one to hang up; false where the
    // client leaves by itself.
    QTest::addColumn<bool>("keepOpen");

    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end: 3 odd bytes, a space, 7 letters and the newline make 12.
    QTest::newRow("garbage line") << QByteArray("\x00\xff\xfe garbage\n", 12) << false;
    QTest::newRow("JSON that is no request") << QByteArray("{\"lumora\":1}\n") << false;
    // No newline ever comes, so the server must give up on the length alone.
    QTest::newRow("endless line") << QByteArray(maxLineBytes + 10, '{') << true;
    QTest::newRow("half a line, then gone") << QByteArray(R"({"lumora":1,"comm)") << false;
    // Nothing to judge here but time: the server's idle limit has to end the connection.
    QTest::newRow("silence") << QByteArray() << true;
}

void TestInstanceChannel::malformedInputIsDroppedAndTheServerGoesOn() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, keepOpen);

    QTemporaryDir dir;
    InstanceServer server(addressIn(dir));
    QCOMPARE(server.claim(), InstanceServer::Claim::claimed);
    int handled = 0;
    server.setHandler([&handled](Request) -> QCoro::Task<Reply> {
        ++handled;
        co_return Reply::success();
    });

    QLocalSocket bad;
    bad.connectToServer(server.address().channel);
    QVERIFY(bad.waitForConnected(5000));
    bad.write(bytes);
    // The server reads on this thread: a blocking wait would starve it where the pipe
    // completes a write only once it is read (Windows' named pipes under Wine).
    QTRY_VERIFY_WITH_TIMEOUT(
        bad.bytesToWrite() == 0 || bad.state() == QLocalSocket::UnconnectedState, 5000);
    if (keepOpen) {
        // The server hangs up on its own, without a word.
        QTRY_COMPARE_WITH_TIMEOUT(bad.state(), QLocalSocket::UnconnectedState,
                                  int(InstanceServer::idleLimit.count()) + 10000);
    } else {
        // The client goes without waiting, so the server meets the end of the connection, in one
        // row in the middle of a line.
        bad.disconnectFromServer();
    }
    QCOMPARE(bad.readAll(), QByteArray());

    // The real check: after the bad client a proper one is served as usual. That `handled` is then
    // 1 shows that nothing of the bad input reached the handler.
    auto pending = ask(server.address(), {QStringLiteral("show"), {}});
    const auto reply = answer(pending);
    QVERIFY2(reply.ok(), qPrintable(reply.reason()));
    QVERIFY(reply.value()->ok);
    QCOMPARE(handled, 1);
}

#ifndef Q_OS_WIN
// With every descriptor taken, connections wait in the queue; the channel stays, and each is
// answered once descriptors are free again.
void TestInstanceChannel::runningOutOfDescriptorsLeavesTheChannelOpen() {
    QTemporaryDir dir;
    InstanceServer server(addressIn(dir));
    QCOMPARE(server.claim(), InstanceServer::Claim::claimed);
    server.setHandler([](Request) -> QCoro::Task<Reply> { co_return Reply::success(); });

    // Clients connect while the server is not looking, then the process is allowed no more
    // descriptors than it has: the server cannot take a single one.
    const QByteArray channel = QFile::encodeName(server.address().channel);
    // Zeroed, so that the path copied in below is followed by the zero byte that ends it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, channel.constData(), size_t(channel.size()));
    QList<int> waiting;
    // connect() succeeds as soon as the connection is in the listening socket's queue, and the
    // request waits in the kernel's buffer. Neither needs the server, whose event loop does not
    // run during this loop.
    for (int i = 0; i < 8; ++i) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(client >= 0);
        QCOMPARE(::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address),
                 0);
        const QByteArray line = encode(Request{QStringLiteral("status"), {}});
        QCOMPARE(::write(client, line.constData(), size_t(line.size())), ssize_t(line.size()));
        waiting.append(client);
    }
    rlimit limits{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    // Only the soft limit is lowered, which a process may raise again up to the hard one without
    // special rights.
    const rlimit before = limits;
    // A new descriptor takes the lowest free number: from it on, none is allowed.
    const int lowestFree = ::dup(0);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    // The limit is one more than the highest number allowed. If 20 is the lowest free one, a limit
    // of 20 leaves 0 to 19, and those are all taken.
    limits.rlim_cur = rlim_t(lowestFree);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limits), 0);
    // The server finds it cannot take a connection, and keeps its channel.
    static bool starved = false;
    // Qt takes a plain function as message handler, so the lambda cannot capture anything; a
    // static variable is visible to it all the same. It is reset for the case that the test runs
    // more than once in a process.
    starved = false;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            // Stays true once set, whatever is logged afterwards. The text has to match the start
            // of the server's own warning.
            starved = starved || message.startsWith(QLatin1String("cannot take a connection"));
        });
    const QString path = server.address().channel;
    // Ends early in either case: with the warning, or with the socket file gone, which would mean
    // that the server closed its channel.
    QTest::qWaitFor([&path] { return starved || !QFileInfo::exists(path); }, 10000);
    // A failed check returns from the method at once. The handler and the limit are therefore put
    // back before the results are looked at, or the tests that follow would run without
    // descriptors.
    qInstallMessageHandler(previous);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &before), 0);
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(starved);

    // Each waiting client has its answer, and new ones still get through.
    for (const int client : std::as_const(waiting)) {
        QByteArray reply;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The macro calls this lambda anew on every try, and `reply` gathers the pieces.
                // MSG_DONTWAIT returns at once when nothing has come yet; a blocking recv() would
                // stop the thread on which the server has to answer.
                char buffer[512];
                const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0)
                    reply.append(buffer, n);
                return reply.endsWith('\n');
            }(),
            10000);
        ::close(client);
        QVERIFY(readReply(reply).ok());
    }
    // The eight above were queued before the shortage; this one connects after it.
    auto pending = ask(server.address(), {QStringLiteral("show"), {}});
    const auto reply = answer(pending);
    QVERIFY2(reply.ok(), qPrintable(reply.reason()));
    QVERIFY(reply.value()->ok);
}

#endif

void TestInstanceChannel::leftoversOfACrashDoNotBlockTheNextStart() {
    QTemporaryDir dir;
    const InstanceAddress address = addressIn(dir);

    // A Lumora that claimed the address and was killed leaves its lock file and its socket.
    std::unique_ptr<QProcess> crashed(
        claimElsewhere(QStringLiteral("--claim-and-die"), dir.path()));
    QVERIFY(crashed->waitForFinished(30000));
    // The word proves that the process really held the address when it was killed, and did not
    // crash before that.
    QCOMPARE(crashed->readAllStandardOutput().trimmed(), QByteArray("claimed"));
    QCOMPARE(crashed->exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo::exists(address.lockFile));
#ifndef Q_OS_WIN
    // A named pipe goes with its process; a socket file stays.
    QVERIFY(QFileInfo::exists(address.channel));
#endif

    // This claim meets what the checks above found on disk. It must not take the mere existence of
    // a lock file for a living owner.
    InstanceServer server(address);
    QCOMPARE(server.claim(), InstanceServer::Claim::claimed);
    server.setHandler([](Request) -> QCoro::Task<Reply> { co_return Reply::success(); });
    auto pending = ask(address, {QStringLiteral("show"), {}});
    const auto reply = answer(pending);
    QVERIFY2(reply.ok(), qPrintable(reply.reason()));
    QVERIFY(reply.value()->ok);
}

#ifndef Q_OS_WIN
void TestInstanceChannel::theChannelIsTheUsersAlone() {
    QTemporaryDir dir;
    InstanceServer server(addressIn(dir));
    QCOMPARE(server.claim(), InstanceServer::Claim::claimed);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(server.address().channel).constData(), &status), 0);
    QVERIFY(S_ISSOCK(status.st_mode));
    // Read, write and execute for the owner, nothing for the group or others.
    QCOMPARE(status.st_mode & 0777, mode_t(0700));

    // The real address lies in the user's runtime folder, which nobody else may enter.
    const auto checkFolder = [] {
        // Asks for the address anew on each call, so that the second call follows the changed
        // environment.
        const QFileInfo folder(QFileInfo(InstanceAddress::forThisUser().channel).path());
        QCOMPARE(folder.ownerId(), ::getuid());
        QCOMPARE(
            int(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)),
            0);
    };
    checkFolder();

    // Where XDG_RUNTIME_DIR names a folder others may enter, it is not trusted; a private one
    // is used.
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // QTemporaryDir makes its folder for the owner alone, so it has to be opened to others first.
    // Everything else about it would do.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::WriteOther |
                                              QFile::ExeOther);
    // The slash keeps a neighbouring folder whose name merely begins the same from counting as a
    // match.
    QVERIFY(!InstanceAddress::forThisUser().channel.startsWith(runtime.path() + u'/'));
    checkFolder();
    // The same folder, now closed to others, is accepted: it was the permissions that decided, not
    // the path.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(InstanceAddress::forThisUser().channel,
             runtime.filePath(QStringLiteral("lumora.socket")));
    // A null value means that the variable was not set at all, which is different from set but
    // empty, so it is removed in that case.
    if (before.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", before);
}

#endif

void TestInstanceChannel::askingNobodyFailsInTime() {
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    // No server has claimed this address, so there is nobody on this thread to keep responsive,
    // and the call can block here directly.
    const auto reply =
        askRunningInstance(addressIn(dir).channel, {QStringLiteral("show"), {}}, 300ms);
    QVERIFY(!reply.ok());
    QVERIFY2(reply.reason().startsWith(QStringLiteral("cannot reach the running Lumora")),
             qPrintable(reply.reason()));
    // Far more than the 300 ms asked for, so that a busy computer does not fail the test while a
    // call that hangs still does.
    QVERIFY(timer.elapsed() < 10000);
}

// Each row gives what a listener says and whether it then hangs up, with the start of the reason
// the asking side must report.
void TestInstanceChannel::aServerThatDoesNotAnswerWellIsReported_data() {
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<QString>("reason");

    QTest::newRow("hangs up") << QByteArray() << true
                              << "the running Lumora closed the channel without answering";
    QTest::newRow("says nothing") << QByteArray() << false
                                  << "the running Lumora did not answer in time";
    // Half a line counts as no answer: without its newline a reply is not complete.
    QTest::newRow("half a reply, then gone")
        << QByteArray(R"({"lumora":1,"ok")") << true
        << "the running Lumora closed the channel without answering";
    // The listener neither ends the line nor hangs up, so the client must stop at the length limit
    // and name that, not the time, as the cause.
    QTest::newRow("endless reply")
        << QByteArray(maxLineBytes + 10, '{') << false << "the running Lumora's reply is too long";
    // A complete line of valid JSON in the right version, but without "ok".
    QTest::newRow("no reply") << QByteArray("{\"lumora\":1}\n") << true
                              << "the running Lumora's reply is unreadable";
}

void TestInstanceChannel::aServerThatDoesNotAnswerWellIsReported() {
    QFETCH(QByteArray, said);
    QFETCH(bool, hangUp);
    QFETCH(QString, reason);

    // A listener of the test's own on the address, which reads the request and says `said`.
    QTemporaryDir dir;
    QLocalServer server;
    QVERIFY(server.listen(addressIn(dir).channel));
    QByteArray request;
    connect(&server, &QLocalServer::newConnection, &server, [&] {
        QLocalSocket *socket = server.nextPendingConnection();
        // `socket` is copied because it is a local of the outer lambda, which has returned by the
        // time data arrives. The rest are locals of the test and live on, so references will do.
        connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
            request += socket->readAll();
            // The request may come in several pieces; it is answered once its newline is there.
            if (!request.endsWith('\n'))
                return;
            socket->write(said);
            socket->flush();
            if (hangUp)
                socket->disconnectFromServer();
        });
    });

    // One second instead of ten, because the row that says nothing has to wait for the whole
    // limit.
    auto pending = ask(addressIn(dir), {QStringLiteral("show"), {}}, 1s);
    const auto reply = answer(pending);
    QVERIFY(!reply.ok());
    // Only the start is compared, which leaves room for details after it.
    QVERIFY2(reply.reason().startsWith(reason), qPrintable(reply.reason()));
    // The client must have sent the whole request, byte for byte as encode() writes it, even where
    // the answer was bad.
    QCOMPARE(request, encode(Request{QStringLiteral("show"), {}}));
}

// Run with "--claim <folder>", the test claims that folder's address as a process of its own
// and prints the outcome; with "--claim-and-die <folder>" it is then killed, as in a crash.
int main(int argc, char *argv[]) {
    // Looked at before Qt Test sees the arguments, as it does not know these two options.
    if (argc == 3 &&
        (qstrcmp(argv[1], "--claim") == 0 || qstrcmp(argv[1], "--claim-and-die") == 0)) {
        QCoreApplication app(argc, argv);
        const QDir folder(QString::fromLocal8Bit(argv[2]));
        InstanceServer server({folder.filePath(QStringLiteral("lumora.socket")),
                               folder.filePath(QStringLiteral("lumora.lock"))});
        const auto claim = server.claim();
        // The parent process compares these words literally, so they belong to the tests as much
        // as to this function.
        std::puts(claim == InstanceServer::Claim::heldElsewhere ? "heldElsewhere"
                  : claim == InstanceServer::Claim::claimed     ? "claimed"
                                                                : "failed");
        // Output to a pipe is held in a buffer, and a killed process never writes it out. Without
        // the flush the parent would read nothing after --claim-and-die.
        std::fflush(stdout);
        // The kill leaves no chance for clean-up: the destructor of `server` does not run, so what
        // it made stays behind. With plain --claim the function returns and the destructor runs.
        if (qstrcmp(argv[1], "--claim-and-die") == 0) {
#ifdef Q_OS_WIN
            // The status of an access violation, which QProcess reads as a crash.
            TerminateProcess(GetCurrentProcess(), 0xC0000005);
#else
            ::kill(::getpid(), SIGKILL);
#endif
        }
        return 0;
    }
    // Does by hand what the QTEST_GUILESS_MAIN macro is for, since this main() also has to play
    // the second process. The application object must exist before the test: sockets and waits
    // need its event loop, and claimElsewhere() asks it for the program's path.
    QCoreApplication app(argc, argv);
    TestInstanceChannel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instance_channel.moc"
