/*
 * Drives a run through the site's HTTP API. connect builds a fresh client and API object from the
 * token, rate, proxy and timeout, and clears per-connection state. signIn resolves the community,
 * buildList fills the catalogue lists, and harvest collects one item at a time. A refused token, a
 * captcha or a silent site becomes a run-wide stop, reported once through stopForSite. Flood
 * control fails only the current item and retries it after a growing pause. harvest and buildList
 * call connect when api_ is missing; community relies on it being there.
 */
#include "host/ApiRunWork.h"

#include "api/HttpSiteApi.h"
#include "catalogue/ApiListBuilder.h"
#include "core/EventLog.h"
#include "harvest/ApiItemHarvest.h"
#include "host/RunClient.h"
#include "host/RunHost.h"
#include "run/SitePause.h"
#include "site/HttpClient.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/StringUtil.h"

#include <QNetworkProxy>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <map>

namespace quorrel {

namespace {

std::string tokenRefusedText(const std::string &reason) {
    return Cp1251("API сайта не принял ключ доступа (токен): ") + reason +
           Cp1251(". Получите новый ключ и укажите его в настройках API сайта или в переменной окружения "
                  "QUORREL_TOKEN.");
}

// Whole minutes from 60 s up: 150000 ms gives 150 s, shown as 2 minutes; 45000 ms is shown as 45
// seconds.
std::string silenceText(qint64 silentMs, const std::string &reason) {
    const qint64 seconds = silentMs / 1000;
    const std::string howLong = seconds >= 60 ? std::to_string(seconds / 60) + Cp1251(" мин")
                                              : std::to_string(seconds) + Cp1251(" с");
    return Cp1251("Сайт не отвечает на запросы API уже ") + howLong + " (" + reason +
           Cp1251("). Сбор через API остановлен, собранное сохранено. Повторите сбор позже с --resume (в окне: "
                  "«Собрать» и продолжить сбор).");
}

// The token refused after the run began: what it collected stays, and a new token takes it on.
std::string tokenRevokedText(const std::string &reason) {
    return Cp1251("API сайта перестал принимать ключ доступа (токен): ") + reason +
           Cp1251(". Сбор через API остановлен, собранное сохранено. Получите новый ключ, укажите его в настройках "
                  "API сайта или в переменной окружения QUORREL_TOKEN и продолжите сбор с --resume (в окне: "
                  "«Собрать» и продолжить сбор).");
}

std::string captchaText(const std::string &reason) {
    return Cp1251("API сайта требует проверку «не робот» (капча): ") + reason +
           Cp1251(". Сбор через API остановлен, собранное сохранено. Повторите сбор позже с --resume (в окне: "
                  "«Собрать» и продолжить сбор).");
}

} // namespace

ApiRunWork::ApiRunWork(RunHost &host, StopFlag &stop, api::ApiClient::PushBack pushBack,
                       std::function<void()> siteStopped)
    : host_(host), stop_(stop), pushBack_(std::move(pushBack)), siteStopped_(std::move(siteStopped)) {}

ApiRunWork::~ApiRunWork() = default;

// The host applies its proxy first, and a client already made then copies it from the host's HTTP
// manager, so a proxy change reaches an open connection too.
void ApiRunWork::applyProxy() {
    host_.applyProxy();
    if (client_)
        client_->manager().setProxy(host_.httpClient().manager().proxy());
}

void ApiRunWork::connect() {
    const MainSettings &settings = host_.settings();
    // api_ is built on *client_, so it is dropped before the client it refers to is replaced.
    api_.reset();
    client_ = std::make_unique<api::ApiClient>(host_.pump(), stop_, QString::fromStdString(settings.apiToken),
                                               host_.runState().pageTimeoutSec * 1000);
    // The rate from the settings is clamped to the allowed range before it paces the client's
    // requests.
    client_->limiter().setPerSecond(std::clamp(settings.apiRate, kMinApiRate, kMaxApiRate));
    client_->manager().setProxy(host_.httpClient().manager().proxy());
    client_->setPushBack([this](int code, int repeat) {
        // Flood control is about the item asked for: it fails now and is tried again later, the
        // other items going on meanwhile. Too many requests is about the token: all of it waits.
        if (code == api::kFloodControl && !harvesting_.empty())
            return false;
        // Other codes, and flood control outside an item, go to the run's handler; when no handler
        // is set, the answer is false.
        return pushBack_ && pushBack_(code, repeat);
    });
    client_->setCaptchaAnswer([this](const QString &, const QString &image) { return answerCaptcha(image); });
    api_ = std::make_unique<api::HttpSiteApi>(*client_);
    // A new connection starts over: the cached community, the once-only stop notice, the per-item
    // flood counts, the not-reached reason and both prefetch flags are cleared, so a reconnect
    // prefetches again.
    community_.reset();
    communityName_.clear();
    siteStoppedTold_ = false;
    floodRepeats_.clear();
    host_.runState().notReachedReason.clear();
    albumsPrefetched_ = false;
    topicsPrefetched_ = false;
}

void ApiRunWork::signIn() {
    connect();
    const std::string name = Trim(StripSitePrefixes(host_.settings().community));
    if (name.empty())
        return; // items named one by one: the first request tells whether the token is taken
    try {
        community(name);
    } catch (const api::ApiFailure &failure) {
        // A refused token ends the run with its own text; any other failure names the community,
        // with a hint on the accepted forms when a parameter was invalid.
        if (failure.code() == api::kTokenRefused)
            throw Error(tokenRefusedText(failure.what()));
        std::string text = Cp1251("Сообщество ") + name + Cp1251(" не найдено через API сайта: ") + failure.what();
        if (failure.code() == api::kInvalidParameter)
            text += Cp1251(". Укажите сообщество (группу, публичную страницу или встречу) его коротким именем, "
                           "clubN, publicN, eventN или адресом его страницы.");
        throw Error(text);
    }
}

const api::Community &ApiRunWork::community(const std::string &name) {
    // The community is cached by name; another name fetches again, which invalidates the reference
    // handed out before.
    if (!community_ || communityName_ != name) {
        community_ = std::make_unique<api::Community>(api_->community(FromCp1251(name)));
        communityName_ = name;
    }
    return *community_;
}

bool ApiRunWork::buildAlbumList(const std::string &community, CatalogueList &listed) {
    return buildList(CommentKind::Album, community, listed);
}

bool ApiRunWork::buildTopicList(const std::string &community, CatalogueList &listed) {
    return buildList(CommentKind::Topic, community, listed);
}

bool ApiRunWork::buildList(CommentKind kind, const std::string &name, CatalogueList &listed) {
    if (!api_)
        connect();
    try {
        BuildApiList(*api_, host_.protocol(), host_, kind, name, listed);
    } catch (const api::ApiFailure &failure) {
        if (failure.code() == api::kTokenRefused)
            throw Error(tokenRefusedText(failure.what()));
        if (failure.code() == api::kCaptchaNeeded)
            throw Error(captchaText(failure.what()));
        throw Error(failure.what());
    }
    // True unless a stop was asked for while the list was built.
    return !stop_.stopRequested();
}

void ApiRunWork::prefetch(CommentKind kind) {
    // Runs once per kind per connection. The flag is set before fetching, so a prefetch that
    // throws is not tried again.
    bool &done = kind == CommentKind::Album ? albumsPrefetched_ : topicsPrefetched_;
    if (done)
        return;
    done = true;
    // "album-<owner>_<id>", "topic-<owner>_<id>": the items a run was given or listed.
    static const QRegularExpression itemName(QStringLiteral("^(album|topic)(-?[0-9]+)_([0-9]+)$"));
    std::vector<std::pair<long long, long long>> albums;
    std::map<long long, std::vector<long long>> topicsOf;
    // Only work items matching the pattern count. For example, "topic-5_7" gives owner -5 and id
    // 7, filed under group 5; topics with a non-negative owner are skipped.
    for (const std::string &entry : host_.runState().workItems) {
        const QRegularExpressionMatch match = itemName.match(FromCp1251(StripSitePrefixes(entry)));
        if (!match.hasMatch())
            continue;
        const long long owner = match.captured(2).toLongLong();
        const long long id = match.captured(3).toLongLong();
        if (kind == CommentKind::Album && match.captured(1) == QLatin1String("album"))
            albums.emplace_back(owner, id);
        else if (kind == CommentKind::Topic && match.captured(1) == QLatin1String("topic") && owner < 0)
            topicsOf[-owner].push_back(id);
    }
    if (!albums.empty())
        api_->prefetchAlbums(albums);
    for (const auto &[group, topics] : topicsOf)
        api_->prefetchTopics(group, topics);
}

HarvestResult ApiRunWork::harvest(Role kind, const std::string &item) {
    if (!api_)
        connect();
    // harvesting_ stays set for the whole call so that the push-back handler treats flood control
    // as this item's. The guard clears it on every exit, exceptions included.
    harvesting_ = item;
    const auto between = qScopeGuard([this] { harvesting_.clear(); });
    prefetch(kind == Role::AlbumsWorker ? CommentKind::Album : CommentKind::Topic);
    const MainSettings &current = host_.settings();
    HarvestSettings settings;
    settings.excludedUsers = current.excludedUsers;
    settings.delayMs = 0;
    settings.withCity = current.withCity;
    settings.encoding = current.outputEncoding;
    settings.outputFolder = host_.runState().outputFolder;
    // A trailing slash is added so that the folder and the item's file name join into one path.
    if (!settings.outputFolder.isEmpty() && !settings.outputFolder.endsWith(QLatin1Char('/')))
        settings.outputFolder += QLatin1Char('/');
    ApiHarvestServices services{host_.protocol(), host_, host_.pump(), stop_, host_.itemGauge()};
    HarvestResult result;
    try {
        result = HarvestApiItem(*api_, services, settings,
                                kind == Role::AlbumsWorker ? CommentKind::Album : CommentKind::Topic, item,
                                ItemMark::LeavePending);
    } catch (const api::ApiFailure &failure) {
        takeFailure(item, failure, result);
    }
    // Every request failing without an answer for this long: the site is away, and retrying each
    // item in turn would only take hours to tell so.
    if (result.outcome == ItemOutcome::Failed && !stop_.stopRequested() &&
        client_->silentForMs() >= host_.runState().siteSilenceMs) {
        result.reason = silenceText(client_->silentForMs(), result.reason);
        stopForSite(result.reason, Cp1251("сайт не отвечает"));
    }
    host_.pump().processPendingMessages();
    return result;
}

void ApiRunWork::takeFailure(const std::string &item, const api::ApiFailure &failure, HarvestResult &result) {
    // Every API failure starts as Failed with the site's text; the code then adds a retry pause, a
    // shared trouble or a run stop.
    result = HarvestResult{ItemOutcome::Failed};
    result.reason = failure.what();
    switch (failure.code()) {
    case api::kFloodControl:
        // Left alone for the site's pause, longer each time; the others go on meanwhile.
        result.retryAfterMs = static_cast<int>(PushBackPauseMs(host_.runState().sitePauseMs, ++floodRepeats_[item]));
        break;
    case api::kTooManyRequests:
        // The token's limit outlasted the client's waits: every part of the run pauses, under the
        // shared pause, and the item is tried again.
        result.trouble = PageTrouble::RateLimit;
        break;
    case api::kTokenRefused:
        result.reason = tokenRevokedText(failure.what());
        stopForSite(result.reason, Cp1251("API сайта перестал принимать ключ доступа (токен)"));
        break;
    case api::kCaptchaNeeded:
        result.reason = captchaText(failure.what());
        stopForSite(result.reason, Cp1251("API сайта требует проверку «не робот» (капча)"));
        break;
    default:
        break;
    }
}

void ApiRunWork::stopForSite(const std::string &message, const std::string &notReached) {
    // Only the first stop of a connection is reported; later ones keep their own reason but raise
    // no second message or callback.
    if (siteStoppedTold_)
        return;
    siteStoppedTold_ = true;
    // The not-reached reason is set before the failure is reported and the callback runs.
    host_.runState().notReachedReason = Cp1251("сбор остановлен до этого элемента: ") + notReached;
    host_.reportFailure(message);
    if (siteStopped_)
        siteStopped_();
}

QString ApiRunWork::answerCaptcha(const QString &imageAddress) {
    // A stop is checked before and after fetching the picture, and an empty answer is returned
    // instead of asking the client.
    if (stop_.stopRequested())
        return {};
    const QByteArray picture = client_->fetchPicture(imageAddress);
    if (stop_.stopRequested())
        return {};
    return host_.client().answerCaptcha(picture, imageAddress).trimmed();
}

// Zero before the first connect.
int ApiRunWork::requestCount() const { return client_ ? client_->requestCount() : 0; }

} // namespace quorrel
