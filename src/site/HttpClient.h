#pragma once

// The program's own HTTP client (profile pages of the city look-up): redirects followed, cookies
// kept for the life of the client, and the proxy that ApplyProxy gives its manager.

#include "core/Host.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>

namespace quorrel {

struct HttpResponse {
    bool ok = false; // a reply with a status below 400 arrived in time
    int status = 0;  // HTTP status, 0 when no reply arrived
    QByteArray body; // also the body of an error status
    QString contentType;
    QString error; // what went wrong, for diagnostics
};

class HttpClient {
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    explicit HttpClient(MessagePump &pump, int timeoutMs = kDefaultTimeoutMs);

    // GET with the Accept header and user agent the site has always seen from this program;
    // handles messages while waiting.
    HttpResponse get(const QString &url);

    QNetworkAccessManager &manager() { return manager_; }

private:
    MessagePump &pump_;
    int timeoutMs_;
    QNetworkAccessManager manager_;
};

} // namespace quorrel
