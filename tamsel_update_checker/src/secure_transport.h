#pragma once

#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <QUrl>

#include <optional>

class QNetworkReply;

// The rules every request of the update checker follows, since what it fetches decides which
// program runs next: HTTPS with the certificate checked, or plain HTTP to this computer only;
// at most five redirects, each to an address that keeps to the same rule. Redirects are
// followed by the callers, one request per hop, so that each hop is checked before it is asked.
namespace SecureTransport {

inline constexpr int maxRedirects = 5;

// Whether the update checker may fetch from this address: any https URL, or an http URL whose
// host is a loopback address (127.0.0.0/8, ::1) or localhost.
[[nodiscard]] bool permits(const QUrl &url);

// Loads the TLS backend and its libraries on a worker thread, once; later calls finish at once.
// Without it the first https request loads them on the event-loop thread, holding up start-up
// and the first frame by tens of milliseconds.
[[nodiscard]] QCoro::Task<> loadTlsBackend();

// A GET request for one hop; the reply stops at a redirect.
[[nodiscard]] QNetworkRequest request(const QUrl &url);

// Where a finished reply redirects to, resolved against its own address; nothing when it is not
// a redirect.
[[nodiscard]] std::optional<QUrl> redirectTarget(const QNetworkReply &reply);

} // namespace SecureTransport
