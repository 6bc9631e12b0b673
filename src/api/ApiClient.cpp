/*
 * Sends requests to the site's JSON API and turns the replies into JSON objects or thrown
 * ApiFailure values. post makes one HTTP round trip under the rate limiter, waiting while handling
 * messages. request repeats post through push-backs and captcha answers, and call and execute are
 * built on request. execute splits its calls into requests of kMaxExecuteCalls and sends each as
 * generated code. Every failure goes through fail, so the token is masked in each reason. post
 * alone updates requestCount_ and silentSince_, the timer that silentForMs reads.
 */
#include "api/ApiClient.h"

#include "api/ApiReasons.h"
#include "site/MessageWait.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>

namespace quorrel::api {
namespace {

// Joins the pairs as key=value separated by '&', in the given order, percent-encoding both sides;
// duplicates stay and empty params give an empty body. Example: {("q","a b"),("v","5")} becomes
// "q=a%20b&v=5".
QByteArray formBody(const ApiParams &params) {
    QByteArray body;
    for (const auto &[key, value] : params) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// A string as a JSON literal, for execute's code.
QString jsonString(const QString &text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

QString withSlash(QString base) {
    base = base.trimmed();
    if (!base.endsWith(u'/'))
        base += u'/';
    return base;
}

} // namespace

QString DefaultApiBase() {
    const QByteArray api = qgetenv("QUORREL_API").trimmed();
    if (!api.isEmpty())
        return withSlash(QString::fromUtf8(api));
    // Only whether QUORREL_SITE is set matters here; the address itself comes from SiteBase().
    if (!qgetenv("QUORREL_SITE").trimmed().isEmpty())
        return QString::fromStdString(SiteBase()) + QStringLiteral("method/");
    return QStringLiteral("https://api.vk.com/method/");
}

// The limiter waits through PumpWait, so messages keep being handled and a stop is seen while it
// holds a request back.
ApiClient::ApiClient(MessagePump &pump, const StopFlag &stop, QString token, int timeoutMs, QString apiBase)
    : pump_(pump),
      stop_(stop),
      token_(std::move(token)),
      timeoutMs_(timeoutMs),
      apiBase_(withSlash(std::move(apiBase))),
      limiter_(RateLimiter::kDefaultPerSecond, SteadyClock(), PumpWait(pump, stop)) {
    // The default push-back waits 1000 × repeat ms, so the third "too many requests" in a row
    // waits 3 s. The wait ends early on a stop, and false then makes request fail with
    // StoppedReason.
    pushBack_ = [this](int, int repeat) {
        WaitWhileHandlingMessages(
            pump_, [this] { return stop_.stopRequested(); }, 1000 * repeat);
        return !stop_.stopRequested();
    };
}

// The only throw path besides the captcha throw in request and execute's per-call failures, and
// each of them masks the token too.
void ApiClient::fail(int code, const std::string &reason) const { throw ApiFailure(code, withoutToken(reason)); }

std::string ApiClient::withoutToken(std::string reason) const {
    // A reason may quote what the site sent back; the token is never shown.
    if (token_.isEmpty())
        return reason;
    // The token may appear as UTF-8, as Windows-1251 (the reasons' encoding) or percent-encoded
    // (as in the form body), so each form is replaced with "***".
    for (const std::string &secret :
         {token_.toStdString(), ToCp1251(token_), QString::fromLatin1(QUrl::toPercentEncoding(token_)).toStdString()}) {
        // The empty check keeps an empty form from matching at every position.
        for (std::size_t at = reason.find(secret); !secret.empty() && at != std::string::npos;
             at = reason.find(secret, at))
            reason.replace(at, secret.size(), "***");
    }
    return reason;
}

QJsonObject ApiClient::post(const QString &method, const ApiParams &params) {
    // Stop is checked again after acquire because acquire may wait a long time; a false acquire
    // also ends the request as stopped.
    if (stop_.stopRequested() || !limiter_.acquire() || stop_.stopRequested())
        fail(0, StoppedReason());

    // v and access_token are appended after the caller's parameters, so the token travels only in
    // the body and never in the address.
    ApiParams all = params;
    all.emplace_back(QStringLiteral("v"), QString::fromLatin1(kApiVersion));
    all.emplace_back(QStringLiteral("access_token"), token_);
    QNetworkRequest request{QUrl(apiBase_ + method)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // A fresh connection each time: a kept-alive one that the server closes just as a request
    // goes out leaves that request unanswered until the time-out.
    request.setRawHeader("Connection", "close");
    request.setTransferTimeout(timeoutMs_);

    // Counts every attempt, including push-back and captcha repeats and the ones that fail below.
    ++requestCount_;
    // Every way out below but the API's answer and a stop counts as the site not answering.
    auto silence = qScopeGuard([this] {
        if (!stop_.stopRequested() && !silentSince_.isValid())
            silentSince_.start();
    });
    // A QPointer, so a reply deleted while waiting ends the wait and is seen as null instead of
    // dangling.
    QPointer<QNetworkReply> reply = manager_.post(request, formBody(all));
    // The wait allows 5 s beyond the transfer timeout, so normally Qt's own timeout finishes the
    // reply first and is caught as TimeoutError below.
    WaitWhileHandlingMessages(
        pump_, [&reply, this] { return !reply || reply->isFinished() || stop_.stopRequested(); }, timeoutMs_ + 5000);
    // Runs once the wait ends, before any of the failure checks that follow.
    limiter_.settle();
    if (!reply)
        fail(0, LostReplyReason());
    // The reply goes with the manager at the latest; deleteLater frees it sooner.
    const auto cleanup = qScopeGuard([&reply] {
        if (reply)
            reply->deleteLater();
    });
    // Still unfinished here means a stop or the outer wait expired: the reply is aborted before
    // failing.
    if (!reply->isFinished()) {
        reply->abort();
        fail(0, stop_.stopRequested() ? StoppedReason() : TimedOutReason());
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The HTTP status is checked before the network error, so a 503 is reported as
    // HttpStatusReason(503) rather than as a generic error.
    if (status >= 400)
        fail(0, HttpStatusReason(status));
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        fail(0, TimedOutReason());
    if (reply->error() != QNetworkReply::NoError)
        fail(0, NoAnswerReason(reply->errorString()));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    const QJsonObject answer = document.object();
    // An answer counts as the API's only if it is a JSON object holding "response" or an "error"
    // object; anything else, such as an HTML page, is NotApiAnswerReason.
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        (!answer.contains(QStringLiteral("response")) && !answer.value(QStringLiteral("error")).isObject()))
        fail(0, NotApiAnswerReason());
    // An API error answer also reaches here, so it ends a silence streak: the site did answer.
    silence.dismiss();
    silentSince_.invalidate();
    return answer;
}

qint64 ApiClient::silentForMs() const { return silentSince_.isValid() ? silentSince_.elapsed() : 0; }

// Unlike post: no rate limiter, no token, no requestCount_ and no effect on the silence timer.
// Every failure, including a stop, gives an empty array instead of a throw.
QByteArray ApiClient::fetchPicture(const QString &address) {
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(timeoutMs_);
    QPointer<QNetworkReply> reply = manager_.get(request);
    WaitWhileHandlingMessages(
        pump_, [&reply, this] { return !reply || reply->isFinished() || stop_.stopRequested(); }, timeoutMs_ + 5000);
    if (!reply)
        return {};
    const auto cleanup = qScopeGuard([&reply] {
        if (reply)
            reply->deleteLater();
    });
    if (!reply->isFinished()) {
        reply->abort();
        return {};
    }
    if (reply->error() != QNetworkReply::NoError)
        return {};
    return reply->readAll();
}

QJsonObject ApiClient::request(const QString &method, const ApiParams &params, Batch batch) {
    // A copy, so captcha parameters can be added or replaced for the next attempt without touching
    // the caller's list.
    ApiParams sent = params;
    int pushBacks = 0, captchas = 0;
    for (;;) {
        const QJsonObject answer = post(method, sent);
        if (answer.contains(QStringLiteral("response")))
            return answer;
        const QJsonObject error = answer.value(QStringLiteral("error")).toObject();
        const int code = error.value(QStringLiteral("error_code")).toInt();
        const std::string reason = ApiErrorReason(code, error.value(QStringLiteral("error_msg")).toString());
        // For a many-item batch, flood control is thrown at once so the caller can retry item by
        // item.
        if (code == kFloodControl && batch == Batch::ManyItems)
            fail(code, reason);
        if (code == kTooManyRequests || code == kFloodControl) {
            // With kMaxPushBacks 5, the sixth "too many requests" in a row fails with that code.
            ++pushBacks;
            if (pushBacks > kMaxPushBacks)
                fail(code, reason);
            if (!pushBack_(code, pushBacks))
                fail(stop_.stopRequested() ? 0 : code, stop_.stopRequested() ? StoppedReason() : reason);
            continue;
        }
        // Any other answer ends the push-back streak; only a captcha goes on to another attempt.
        pushBacks = 0;
        if (code == kCaptchaNeeded) {
            // Read through toVariant so that a numeric sid also becomes text.
            const QString sid = error.value(QStringLiteral("captcha_sid")).toVariant().toString();
            const QString image = error.value(QStringLiteral("captcha_img")).toString();
            // The captcha is answered only with a callback set, for a one-item request, and for at
            // most three captchas in this request. The fourth is thrown carrying its sid and image
            // so the caller can show it.
            const bool answerable = captchaAnswer_ && batch == Batch::OneItem && ++captchas <= kMaxCaptchaAnswers;
            const QString key = answerable ? captchaAnswer_(sid, image) : QString();
            if (key.isEmpty())
                throw ApiFailure(code, withoutToken(reason), sid, image);
            // Old captcha_sid and captcha_key pairs are removed first, so each attempt sends only
            // the latest answer.
            sent.erase(std::remove_if(sent.begin(), sent.end(),
                                      [](const auto &p) {
                                          return p.first == QLatin1String("captcha_sid") ||
                                                 p.first == QLatin1String("captcha_key");
                                      }),
                       sent.end());
            sent.emplace_back(QStringLiteral("captcha_sid"), sid);
            sent.emplace_back(QStringLiteral("captcha_key"), key);
            continue;
        }
        fail(code, reason);
    }
}

QJsonValue ApiClient::call(const QString &method, const ApiParams &params) {
    return request(method, params).value(QStringLiteral("response"));
}

// Example: one call users.get with ("user_ids","1") gives: return [API.users.get({"user_ids":
// "1"})]; Parameter names and values are JSON-escaped by jsonString; the method name is inserted
// as it is.
QString ApiClient::executeCode(const std::vector<ApiCall> &calls) {
    QString code = QStringLiteral("return [");
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (i > 0)
            code += QStringLiteral(", ");
        code += QStringLiteral("API.") + calls[i].method + QStringLiteral("({");
        for (std::size_t p = 0; p < calls[i].params.size(); ++p)
            code += (p > 0 ? QStringLiteral(", ") : QString()) + jsonString(calls[i].params[p].first) +
                    QStringLiteral(": ") + jsonString(calls[i].params[p].second);
        code += QStringLiteral("})");
    }
    return code + QStringLiteral("];");
}

std::vector<ApiCallResult> ApiClient::execute(const std::vector<ApiCall> &calls, Batch batch) {
    std::vector<ApiCallResult> results;
    results.reserve(calls.size());
    // Example: 60 calls go as three requests of 25, 25 and 10. No calls means no request and an
    // empty result.
    for (std::size_t from = 0; from < calls.size(); from += kMaxExecuteCalls) {
        const std::vector<ApiCall> part(
            calls.begin() + static_cast<std::ptrdiff_t>(from),
            calls.begin() +
                static_cast<std::ptrdiff_t>(std::min(calls.size(), from + static_cast<std::size_t>(kMaxExecuteCalls))));
        const QJsonObject answer = request(QStringLiteral("execute"), {{QStringLiteral("code"), executeCode(part)}},
                                           batch);
        const QJsonArray values = answer.value(QStringLiteral("response")).toArray();
        const QJsonArray errors = answer.value(QStringLiteral("execute_errors")).toArray();
        // A response whose length differs from the calls sent fails the whole batch, since the
        // results could no longer be matched to calls.
        if (values.size() != static_cast<qsizetype>(part.size()))
            fail(0, NotApiAnswerReason());
        // A failed call leaves false in its place; its error is the next one in execute_errors.
        qsizetype nextError = 0;
        for (const QJsonValue &value : values) {
            ApiCallResult result;
            if (value.isBool() && !value.toBool()) {
                // Errors are matched in order: the k-th false takes the k-th entry. A missing
                // entry reads as an undefined value, so its code is 0 and the reason is
                // NotApiAnswerReason.
                const QJsonObject error = errors.at(nextError++).toObject();
                const int code = error.value(QStringLiteral("error_code")).toInt();
                result.failure.emplace(
                    code == 0 ? 0 : code,
                    withoutToken(code == 0
                                     ? NotApiAnswerReason()
                                     : ApiErrorReason(code, error.value(QStringLiteral("error_msg")).toString())));
            } else {
                result.value = value;
            }
            results.push_back(std::move(result));
        }
    }
    return results;
}

} // namespace quorrel::api
