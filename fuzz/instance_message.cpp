// A line on the channel between Lumora processes, read as a request and as a reply.
#include "instance_message.h"
#include "fuzz_check.h"

#include <QByteArray>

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
    }
    return 0;
}
