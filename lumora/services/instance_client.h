#pragma once

#include "fallible.h"
#include "instance_message.h"

#include <QString>

#include <chrono>

// The other end of InstanceServer: sends one request to the Lumora that listens on `channel`
// and waits for its reply, for at most `limit` in all. While the channel does not exist yet (the
// running Lumora is still starting), it tries again until the limit. Blocks the calling thread;
// it is meant for a process that has nothing else to do.
[[nodiscard]] Fallible<instance_message::Reply>
askRunningInstance(const QString &channel, const instance_message::Request &request,
                   std::chrono::milliseconds limit);
