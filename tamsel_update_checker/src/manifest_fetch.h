#pragma once

#include "fallible.h"
#include "remote_version_info.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

// Reads one release manifest over HTTP: one GET, finished up to the body's last byte within
// the deadline, answered with status 200, its body decoded by its content type, parsed as JSON
// and read as a manifest. The reason of a failure is for developers only.
namespace ManifestFetch {

[[nodiscard]] QCoro::Task<Fallible<RemoteVersionInfo>> get(QNetworkAccessManager *network, QUrl url,
                                                           std::chrono::milliseconds deadline);

} // namespace ManifestFetch
