// A line on the channel between Lumora processes, read as a request and as a reply, and their
// members as on's arguments and as a status.
#include "instance_message.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

using namespace instance_message;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray line(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const auto request = readRequest(line);
    FUZZ_CHECK(request.ok() != request.reason().size() > 0);
    if (request.ok()) {
        FUZZ_CHECK(request.value()->version >= 1);
        const Request &read = request.value()->request;
        if (request.value()->version == version) {
            FUZZ_CHECK(!read.command.isEmpty());
            // What was read says the same again, on one line.
            const QByteArray again = encode(read);
            FUZZ_CHECK(again.endsWith('\n') && again.count('\n') == 1);
            if (again.size() <= maxLineBytes) {
                const auto reread = readRequest(again);
                FUZZ_CHECK(reread.ok());
                FUZZ_CHECK(reread.value()->request.command == read.command);
                FUZZ_CHECK(reread.value()->request.arguments == read.arguments);
            }
        }
        // What on takes from the arguments it also writes, and reads again as the same.
        const auto on = OnRequest::fromJson(read.arguments);
        FUZZ_CHECK(on.ok() != (on.reason().size() > 0));
        if (on.ok()) {
            const auto again = OnRequest::fromJson(on.value()->toJson());
            FUZZ_CHECK(again.ok() && *again.value() == *on.value());
        }
    }

    const auto reply = readReply(line);
    FUZZ_CHECK(reply.ok() != reply.reason().size() > 0);
    if (reply.ok()) {
        const QByteArray again = encode(*reply.value());
        FUZZ_CHECK(again.endsWith('\n') && again.count('\n') == 1);
        if (again.size() <= maxLineBytes) {
            const auto reread = readReply(again);
            FUZZ_CHECK(reread.ok());
            FUZZ_CHECK(reread.value()->ok == reply.value()->ok);
            FUZZ_CHECK(reread.value()->answer == reply.value()->answer);
            // A failure's reason survives; a success carries none.
            FUZZ_CHECK(reread.value()->error ==
                       (reply.value()->ok ? QString() : reply.value()->error));
        }
        // A status is written to the second: once written, it reads and writes the same.
        const auto status = Status::fromJson(reply.value()->answer);
        FUZZ_CHECK(status.ok() != (status.reason().size() > 0));
        if (status.ok()) {
            const QJsonObject written = status.value()->toJson();
            const auto again = Status::fromJson(written);
            FUZZ_CHECK(again.ok() && again.value()->toJson() == written);
        }
    }
    return 0;
}
