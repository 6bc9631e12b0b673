#pragma once

// One request to the site's JSON API: a form POST to <api base>NAME with the version and the
// access token, waited for while handling messages, under the rate limit. The token travels in
// the body only: never in an address, and never in a reason text.

#include "api/RateLimiter.h"
#include "api/SiteApi.h"
#include "core/Host.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quorrel::api {

// QUORREL_API when set; else, with QUORREL_SITE set, the site's base + "method/"; else the real
// API's address. Always ends with "/".
QString DefaultApiBase();

// A method's parameters, in the order given.
using ApiParams = std::vector<std::pair<QString, QString>>;

struct ApiCall {
    QString method;
    ApiParams params;
};

// One call's result inside an execute request: its value, or why it failed.
struct ApiCallResult {
    QJsonValue value;
    std::optional<ApiFailure> failure;
    bool ok() const { return !failure; }
};

class ApiClient {
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kMaxPushBacks = 5;      // "too many requests" in a row before giving up
    static constexpr int kMaxCaptchaAnswers = 3; // captchas in a row answered before giving up
    static constexpr int kMaxExecuteCalls = 25;  // calls one execute request may hold

    // The site said "too many requests" (code 6 or 9) for the repeat-th time in a row: wait it
    // out; false stops the request.
    using PushBack = std::function<bool(int code, int repeat)>;
    // A captcha to answer: its sid and picture address; an empty answer gives up.
    using CaptchaAnswer = std::function<QString(const QString &sid, const QString &imageAddress)>;

    ApiClient(MessagePump &pump, const StopFlag &stop, QString token, int timeoutMs = kDefaultTimeoutMs,
              QString apiBase = DefaultApiBase());
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    // The method's response value; throws ApiFailure.
    QJsonValue call(const QString &method, const ApiParams &params);
    // Whom the calls of an execute request concern. A captcha or flood control met by one call
    // is the answer of the whole request: for calls of one item it is answered or waited out as
    // for a call of its own; for calls of several items it is thrown at once, so that each item
    // can be asked on its own and only the one it concerns waits.
    enum class Batch { OneItem, ManyItems };
    // The calls in requests of up to 25 (execute), one result per call in order: a call the API
    // refused carries its failure and the others their values. A failure of a whole request
    // (network, captcha, flood) is thrown.
    std::vector<ApiCallResult> execute(const std::vector<ApiCall> &calls, Batch batch = Batch::OneItem);

    // A picture (a captcha's) through the same network client and proxy as the requests; empty
    // when it could not be fetched.
    QByteArray fetchPicture(const QString &address);

    // Defaults: wait one second per repeat, handling messages.
    void setPushBack(PushBack pushBack) { pushBack_ = std::move(pushBack); }
    // Default: none, a captcha fails the request.
    void setCaptchaAnswer(CaptchaAnswer answer) { captchaAnswer_ = std::move(answer); }

    RateLimiter &limiter() { return limiter_; }
    // For the proxy (ApplyProxy) and nothing else.
    QNetworkAccessManager &manager() { return manager_; }
    const QString &apiBase() const { return apiBase_; }
    // HTTP requests sent so far, repeats included.
    int requestCount() const { return requestCount_; }
    // How long the requests have been failing without any answer of the API (no answer, an HTTP
    // error, something else than the API's JSON), from the first failure of the streak; 0 while
    // the last request was answered.
    qint64 silentForMs() const;

    // The code of an execute request for the calls (at most 25), in the narrow form the API reads.
    static QString executeCode(const std::vector<ApiCall> &calls);

private:
    // One request with the push-backs and captcha answers it needs: the whole JSON answer.
    QJsonObject request(const QString &method, const ApiParams &params, Batch batch = Batch::OneItem);
    // One HTTP round trip: the answer's JSON object; throws for no usable answer.
    QJsonObject post(const QString &method, const ApiParams &params);
    [[noreturn]] void fail(int code, const std::string &reason) const;
    std::string withoutToken(std::string reason) const;

    MessagePump &pump_;
    const StopFlag &stop_;
    QString token_;
    int timeoutMs_;
    QString apiBase_;
    QNetworkAccessManager manager_;
    RateLimiter limiter_;
    PushBack pushBack_;
    CaptchaAnswer captchaAnswer_;
    int requestCount_ = 0;
    QElapsedTimer silentSince_; // valid from the first failed request of a streak
};

} // namespace quorrel::api
