#include "post/CityLookup.h"

#include "text/PageMarkup.h"

#include "text/Cp1251.h"
#include "text/Parser.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <utility>

namespace quorrel {
namespace {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The charset parameter of a Content-Type value, lower case, "" when none.
std::string charsetOf(std::string_view contentType) {
    const std::string lower = asciiLower(contentType);
    const std::size_t at = lower.find("charset=");
    if (at == std::string::npos)
        return {};
    std::string_view value = std::string_view(lower).substr(at + 8);
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.front() == ' ' || value.front() == '"' || value.front() == '\''))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '"' || value.back() == '\''))
        value.remove_suffix(1);
    return std::string(value);
}

bool namesCp1251(const std::string &charset) {
    return charset == "windows-1251" || charset == "cp1251" || charset == "x-cp1251" || charset == "cp-1251";
}

std::optional<QString> decode(const char *charset, const std::string &bytes) {
    QStringDecoder decoder(charset, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

enum class PushBack { None, Captcha, TooMany };

// What a page that is not the profile asked for says of the site: a check of the visitor or
// "too many requests" mean the site wants to be left alone for a while. Told by the answer's
// status and the page's own elements, never by a word somewhere in its text or scripts.
PushBack pushBackOf(const PageCheck &check) {
    switch (check.fault) {
    case PageFault::TooManyRequests:
        return PushBack::TooMany;
    case PageFault::Captcha:
        return PushBack::Captcha;
    default:
        return PushBack::None;
    }
}

std::string problemText(PushBack pushBack, int status) {
    const std::string http = status >= 400 ? " (HTTP " + std::to_string(status) + ")" : std::string();
    switch (pushBack) {
    case PushBack::Captcha:
        return Cp1251("проверка «не робот» (капча)") + http;
    case PushBack::TooMany:
        return Cp1251("слишком много запросов") + http;
    case PushBack::None:
        break;
    }
    return Cp1251("вместо страницы профиля пришла другая") + http;
}

// The pause after the repeat-th push-back in a row (from 1): the base, doubled at each repeat,
// never more than kSitePauseCapFactor times the base.
qint64 pushBackMs(int baseMs, int repeat) {
    const qint64 cap = qint64(baseMs) * kSitePauseCapFactor;
    qint64 pause = baseMs;
    for (int i = 1; i < repeat && pause < cap; ++i)
        pause *= 2;
    return std::min(pause, cap);
}

} // namespace

std::string ProfileAddress(std::string_view profileName) {
    const std::string bare = RemoveQuotes(profileName);
    const QString name = QString::fromUtf8(bare.data(), static_cast<qsizetype>(bare.size()));
    const QByteArray path = QUrl::toPercentEncoding(name);
    return SiteBase() + std::string(path.constData(), static_cast<std::size_t>(path.size()));
}

std::string PageTextUtf8(const FetchedPage &page) {
    const std::string charset = charsetOf(page.contentType);
    if (namesCp1251(charset))
        return Utf8FromCp1251(page.body);
    if (!charset.empty()) {
        // A charset Qt does not know, or bytes it rejects, fall back to the guess below.
        if (const auto text = decode(charset.c_str(), page.body))
            return text->toStdString();
    }
    if (const auto text = decode("UTF-8", page.body))
        return text->toStdString();
    return Utf8FromCp1251(page.body);
}

std::string ProfileNameOf(std::string_view authorId) {
    const std::string id = RemoveQuotes(authorId);
    const bool number = !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
    return number ? "id" + id : id;
}

int CityPauseMs(int delayMs) {
    if (delayMs <= 0)
        return 0;
    const long long triple = 3LL * delayMs;
    if (triple % 2 == 0)
        return static_cast<int>(triple / 2);
    const long long below = triple / 2; // x.5 lies between below and below + 1
    return static_cast<int>(below % 2 == 0 ? below : below + 1);
}

CityLookup::CityLookup(PageFetcher &fetcher, MessagePump &pump, std::function<int()> delayMs)
    : fetcher_(fetcher), pump_(pump), delayMs_(std::move(delayMs)) {}

void CityLookup::setRetries(SitePauseRecord *shared, const ProfileRetryLimits &limits) {
    shared_ = shared;
    limits_ = limits;
}

void CityLookup::beginPass() {
    pushBacks_ = 0;
    pausesInPass_ = 0;
}

void CityLookup::wait(qint64 milliseconds, const StopFlag *stop) {
    // In short steps with the messages handled between them: a pause the site asks for may
    // last minutes, and the window must stay alive and see a stop.
    constexpr qint64 kStepMs = 250;
    while (milliseconds > 0 && !(stop && stop->stopRequested())) {
        const qint64 step = std::min(milliseconds, kStepMs);
        pump_.sleepBlocking(static_cast<int>(step));
        pump_.processPendingMessages();
        milliseconds -= step;
    }
}

void CityLookup::waitOutSharedPause(const StopFlag *stop) {
    if (!shared_)
        return;
    qint64 until = 0;
    try {
        until = shared_->pausedUntil();
    } catch (const std::exception &) {
        return;
    }
    if (until <= waitedUntil_)
        return; // this look-up's own pause, waited out already
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A moment beyond the longest pause (a clock set back since) is not waited for in full.
    wait(std::min(until - now, qint64(limits_.sitePauseMs) * kSitePauseCapFactor), stop);
    waitedUntil_ = until;
}

CityAnswer CityLookup::lookupCity(std::string_view profileName, const StopFlag *stop) {
    CityAnswer answer;
    const std::string address = ProfileAddress(profileName);
    for (int attempt = 1; attempt <= std::max(limits_.attempts, 1); ++attempt) {
        if (stop && stop->stopRequested()) {
            answer.problem = Cp1251("сбор остановлен");
            return answer;
        }
        waitOutSharedPause(stop);
        std::optional<FetchedPage> fetched;
        try {
            fetched = fetcher_.get(address);
        } catch (const std::exception &) {
            fetched.reset();
        }
        pump_.sleepBlocking(CityPauseMs(delayMs_()));
        pump_.processPendingMessages();

        if (!fetched) {
            answer.problem = Cp1251("сайт не ответил");
        } else {
            const std::string page = PageTextUtf8(*fetched);
            // The site's frame and the profile's own block; anything else (an error page, a
            // captcha, a changed layout) says nothing of the city.
            const PageCheck check = CheckPage(SitePage::Profile, false, fetched->status >= 400 ? fetched->status : 0,
                                              page);
            if (check.recognised()) {
                pushBacks_ = 0;
                static const std::string label = "<div class=\"label fl_l\">Город:</div>";
                const std::string block = ExtractBetween(page, label, "</div>");
                // The city is the text after the block's first ">", up to a "#" or the end of the
                // block.
                answer.read = true;
                answer.city = ExtractBetween(block + "#", ">", "#");
                answer.problem.clear();
                return answer;
            }
            const PushBack pushBack = pushBackOf(check);
            answer.problem = problemText(pushBack, fetched->status);
            if (pushBack != PushBack::None) {
                if (pausesInPass_ >= limits_.sitePauses)
                    return answer; // the pass has waited enough: the rest is not held up
                ++pausesInPass_;
                ++pushBacks_;
                const qint64 until = QDateTime::currentMSecsSinceEpoch() + pushBackMs(limits_.sitePauseMs, pushBacks_);
                if (shared_) {
                    try {
                        shared_->pauseUntil(until);
                    } catch (const std::exception &) {
                        // Waited out here all the same.
                    }
                }
                wait(until - QDateTime::currentMSecsSinceEpoch(), stop);
                waitedUntil_ = std::max(waitedUntil_, until);
                continue;
            }
        }
        if (attempt < limits_.attempts)
            wait(limits_.retryPauseMs, stop);
    }
    return answer;
}

} // namespace quorrel
