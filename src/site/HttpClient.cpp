#include "site/HttpClient.h"

#include "site/MessageWait.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace quorrel {

HttpClient::HttpClient(MessagePump &pump, int timeoutMs) : pump_(pump), timeoutMs_(timeoutMs) {
    manager_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // The manager's default cookie jar keeps cookies in memory for the life of the client.
}

HttpResponse HttpClient::get(const QString &url) {
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", "text/html, */*");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    request.setTransferTimeout(timeoutMs_);

    QPointer<QNetworkReply> reply = manager_.get(request);
    // The transfer time-out covers a stalled reply; the wait's own limit is a last resort.
    const bool finished = WaitWhileHandlingMessages(
        pump_, [&reply] { return !reply || reply->isFinished(); }, timeoutMs_ + 5000);

    HttpResponse response;
    if (!reply) {
        response.error = QStringLiteral("reply lost");
        return response;
    }
    if (!finished) {
        reply->abort();
        response.error = QStringLiteral("timed out");
    }
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (finished && reply->error() != QNetworkReply::NoError)
        response.error = reply->errorString();
    response.ok = finished && response.status > 0 && response.status < 400 && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return response;
}

} // namespace quorrel
