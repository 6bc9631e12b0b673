/*
 * Adapters that let the run code reach the host and the site modules. HttpPageFetcher turns an
 * HttpClient response into the city look-up's FetchedPage. HostRunView forwards the run's look and
 * questions to the host's client, and keeps two flags that say whether the wizard's list building
 * ended with its lists in place. SiteRunWork builds the catalogue or harvest service bundle from
 * the host, browser, load-more control and stop flag on each call, then hands the work to
 * BuildList or HarvestItem.
 */
#include "host/HostAdapters.h"

#include "catalogue/ListBuilder.h"
#include "core/EventLog.h"
#include "core/StopRequest.h"
#include "harvest/ItemHarvest.h"
#include "host/RunClient.h"
#include "host/RunHost.h"
#include "site/Browser.h"
#include "site/HttpClient.h"
#include "site/Proxy.h"
#include "site/PulsedLoadMore.h"
#include "site/SignIn.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <algorithm>

namespace quorrel {

std::optional<FetchedPage> HttpPageFetcher::get(const std::string &url) {
    const HttpResponse response = client_.get(QString::fromStdString(url));
    // An error status comes with its page, which tells a captcha or a refusal from a failure.
    if (response.status == 0)
        return std::nullopt;
    return FetchedPage{response.body.toStdString(), response.contentType.toStdString(), response.status};
}

// Both flags start clear for each build, so catalogueBuilt reflects only this build and nothing
// left over from an earlier one.
void HostRunView::beginCatalogue() {
    listsDone_ = false;
    idleRestored_ = false;
}

MainSettings HostRunView::settings() const { return host_.settings(); }

void HostRunView::showRunning() { host_.client().showRunning(); }

void HostRunView::restoreIdle() {
    // If the run falls back to idle after the lists were reported done, the build still counts as
    // not built.
    idleRestored_ = true;
    host_.client().restoreIdle();
}

ProgressSink &HostRunView::stageGauge() { return host_.stageGauge(); }

ProgressSink &HostRunView::itemGauge() { return host_.itemGauge(); }

void HostRunView::fillItemGauge() { host_.client().fillItemGauge(); }

void HostRunView::setElapsedText(const QString &text) { host_.client().setElapsedText(text); }

void HostRunView::setCaption(const QString &caption) { host_.client().setCaption(caption); }

void HostRunView::bringToFront() { host_.client().bringToFront(); }

bool HostRunView::pickFolder(QString &folder) { return host_.client().pickFolder(folder); }

int HostRunView::askWorkerCount() { return host_.client().askWorkerCount(); }

bool HostRunView::askResume() { return host_.client().askResume(); }

void HostRunView::showMessage(const std::string &text) { host_.client().showMessage(text); }

void HostRunView::openFolder(const QString &folder) { host_.client().openFolder(folder); }

void HostRunView::saveSettings() { host_.saveSettings(); }

void HostRunView::showListed(bool albums, const CatalogueList &listed) {
    // The wizard's identifiers, line for line with its check list, as far as the listing got.
    if (!listed.listingBegun)
        return;
    // Only entries that have both a title and an item are kept. With 5 titles and 7 items, the
    // first 5 ids are stored, so the host's ids line up with the rows the client shows.
    const std::size_t finished = std::min(listed.titles.size(), listed.items.size());
    host_.wizardIds(albums).assign(listed.items.begin(), listed.items.begin() + static_cast<std::ptrdiff_t>(finished));
    host_.client().showListed(albums, listed);
}

void HostRunView::wizardListsDone() {
    listsDone_ = true;
    host_.client().wizardListsDone();
}

void HostRunView::quitApplication() { host_.client().quitApplication(); }

void HostRunView::showHosts(const std::vector<HostBeat> &hosts) { host_.client().showHosts(hosts); }

void HostRunView::itemFinished(const std::string &item) { host_.client().itemFinished(item); }

void HostRunView::runCompleted(const RunReport &report, bool resultsWritten) {
    host_.client().runCompleted(report, resultsWritten);
}

void HostRunView::runStopped() { host_.client().runStopped(); }

SiteRunWork::SiteRunWork(RunHost &host, Browser &browser, PulsedLoadMore &loadMore, StopFlag &stop)
    : host_(host), browser_(browser), loadMore_(loadMore), stop_(stop) {}

void SiteRunWork::applyProxy() { host_.applyProxy(); }

void SiteRunWork::clearBrowserProxy() { SetBrowserProxy(std::string()); }

void SiteRunWork::signIn() {
    const MainSettings &settings = host_.settings();
    std::string why;
    // Only a Refused result throws; any other result lets the run go on. When why is not empty, it
    // is added after a CRLF.
    if (SignIn(browser_, settings.login, settings.password, &why) == SignInResult::Refused)
        throw Error(Cp1251("Сайт не принял вход: имя или пароль неверны, либо сайт ответил ошибкой. Проверьте "
                           "логин и пароль и начните сбор снова.") +
                    (why.empty() ? std::string() : "\r\n" + why));
}

bool SiteRunWork::buildAlbumList(const std::string &community, CatalogueList &listed) {
    return buildList(CommentKind::Album, community, listed);
}

bool SiteRunWork::buildTopicList(const std::string &community, CatalogueList &listed) {
    return buildList(CommentKind::Topic, community, listed);
}

bool SiteRunWork::buildList(CommentKind kind, const std::string &community, CatalogueList &listed) {
    CatalogueServices services{browser_, loadMore_, host_.protocol(), host_, host_.pump(), host_.settings().delayMs};
    BuildList(services, kind, community, listed);
    // An abandoned listing reports false even though listed may hold a partial list.
    return !listed.abandoned;
}

HarvestResult SiteRunWork::harvest(Role kind, const std::string &item) {
    const MainSettings &current = host_.settings();
    // The run's harvest copies exclusions, delay, city, encoding and the run's output folder from
    // the current settings. harvestForCheck sets only the delay and a folder of its own.
    HarvestSettings settings;
    settings.excludedUsers = current.excludedUsers;
    settings.delayMs = current.delayMs;
    settings.withCity = current.withCity;
    settings.encoding = current.outputEncoding;
    settings.outputFolder = host_.runState().outputFolder;
    return harvestWith(kind, item, std::move(settings));
}

HarvestResult SiteRunWork::harvestForCheck(Role kind, const std::string &item, const QString &folder) {
    HarvestSettings settings;
    settings.delayMs = host_.settings().delayMs;
    settings.outputFolder = folder;
    return harvestWith(kind, item, std::move(settings));
}

HarvestResult SiteRunWork::harvestWith(Role kind, const std::string &item, HarvestSettings settings) {
    HarvestServices services{browser_, loadMore_, host_.protocol(), host_, host_.pump(), stop_, host_.itemGauge()};
    // The folder is used as a path prefix, so "out" becomes "out/". An empty folder stays empty.
    if (!settings.outputFolder.isEmpty() && !settings.outputFolder.endsWith(QLatin1Char('/')))
        settings.outputFolder += QLatin1Char('/');
    // Left pending: the worker marks the item done once no attempt of it is left.
    const std::string bare = StripSitePrefixes(item);
    // AlbumsWorker maps to the album kind, and any other role maps to the topic kind.
    const HarvestResult result = HarvestItem(services, settings,
                                             kind == Role::AlbumsWorker ? CommentKind::Album : CommentKind::Topic, bare,
                                             ExistingFile::Replace, ItemMark::LeavePending);
    // Messages queued during the harvest are handled before the result goes back to the worker.
    host_.pump().processPendingMessages();
    return result;
}

void SiteRunWork::endLoadMore() { loadMore_.end(); }

void SiteRunWork::blankPage() {
    // The current load is stopped and its pending messages are handled before the blank page is
    // opened. waitForPage returns once the blank page is in.
    browser_.stopLoading();
    host_.pump().processPendingMessages();
    browser_.navigateTo("about:blank");
    browser_.waitForPage();
}

void SiteRunWork::releasePage() { browser_.releasePage(); }

} // namespace quorrel
