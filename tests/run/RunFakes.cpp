/*
 * Test doubles for a run: the window records each visible change as an event word, the site and
 * result files record each call as a string and throw on cue, and the launcher and pump follow
 * scripted counts. Tests set the public fields first, drive the run code, then read the recorded
 * calls in order. RunRig builds a real store in a temporary folder and wires it with these fakes
 * into one RunContext, whose clock is the rig's clockNow.
 */
#include "RunFakes.h"

#include "text/Cp1251.h"
#include "text/Error.h"

#include <algorithm>

namespace quorrel::test {

bool FakeRunWindow::saw(const std::string &event) const { return indexOf(event) >= 0; }

// Only the first match counts, so a repeated event keeps its earliest position.
int FakeRunWindow::indexOf(const std::string &event) const {
    const auto it = std::find(events.begin(), events.end(), event);
    return it == events.end() ? -1 : static_cast<int>(it - events.begin());
}

// The call is recorded before the throw, so a failed sign-in still shows up in calls.
void FakeRunSite::signIn() {
    calls.push_back("sign-in");
    if (signInFails)
        throw Error("no browser");
}

MainSettings FakeRunWindow::settings() const {
    MainSettings s;
    s.withAlbums = albums;
    s.withTopics = topics;
    s.withCity = cities;
    s.albumIds = albumText;
    s.topicIds = topicText;
    s.community = communityText;
    s.delayMs = delay;
    s.proxyActive = proxy;
    s.proxyServer = proxyServer;
    s.proxyPort = proxyPort;
    return s;
}

// Fills listed before any throw, so tests can see a partly built list; calls are counted across
// both builders, so with listFailures 2 the first two builds throw and the third succeeds.
bool FakeRunSite::buildList(const char *word, const std::string &community, const std::vector<std::string> &items,
                            CatalogueList &listed) {
    calls.push_back(word + community);
    const int call = ++listCalls_;
    listed.listingBegun = true;
    listed.items = items;
    listed.titles = items;
    if (!addressless)
        listed.address = std::string(word) == "albums:" ? "albums-5" : "board5";
    if (listFails || call <= listFailures) {
        // With five items and finishedOnFailure 2, only two titles remain; the SIZE_MAX default
        // keeps all of them.
        listed.titles.resize(std::min(finishedOnFailure, items.size()));
        throw Error("element missing");
    }
    // Reached only when no throw happened; the first listCuts calls report a cut list.
    listed.cut = call <= listCuts;
    return true;
}

bool FakeRunSite::buildAlbumList(const std::string &community, CatalogueList &listed) {
    return buildList("albums:", community, communityAlbums, listed);
}

bool FakeRunSite::buildTopicList(const std::string &community, CatalogueList &listed) {
    return buildList("topics:", community, communityTopics, listed);
}

// Checks in a fixed order: record, hook, forced error, scripted queue, fixed outcome, then a
// default-constructed result.
HarvestResult FakeRunSite::harvest(Role kind, const std::string &item) {
    calls.push_back(std::string(kind == Role::AlbumsWorker ? "album:" : "topic:") + item);
    if (onHarvest)
        onHarvest(item);
    if (const auto it = throws.find(item); it != throws.end())
        throw Error(it->second);
    // Each harvest consumes one scripted result; once the queue is empty, later harvests of that
    // item fall through to outcomes.
    if (auto next = scripted.find(item); next != scripted.end() && !next->second.empty()) {
        const HarvestResult result = next->second.front();
        next->second.erase(next->second.begin());
        return result;
    }
    const auto it = outcomes.find(item);
    return it == outcomes.end() ? HarvestResult{} : it->second;
}

std::vector<std::string> FakeRunSite::harvested() const {
    std::vector<std::string> items;
    for (const std::string &call : calls)
        if (call.rfind("album:", 0) == 0 || call.rfind("topic:", 0) == 0)
            items.push_back(call.substr(6));
    return items;
}

void FakeResultFiles::record(const std::string &word, const std::string &detail) {
    calls.push_back(word + " " + detail);
    if (word == failOn)
        throw Error("cannot write " + detail);
}

JoinedFile FakeResultFiles::joinItemFiles(const std::vector<std::string> &workItems, const QString &destFolder,
                                          CommentKind kind, const QString &joinedFileName) {
    // Captured only when nothing has been recorded yet, that is, when this join is the first
    // recorded call.
    if (calls.empty())
        joinedItems = workItems;
    record(kind == CommentKind::Album ? "join-album" : "join-topic", (destFolder + joinedFileName).toStdString());
    return {notDeleted, QString()};
}

CityPass FakeResultFiles::addCities(CommentKind kind, const QString &joinedFile) {
    record(kind == CommentKind::Album ? "cities-album" : "cities-topic", joinedFile.toStdString());
    return cityPass;
}

QString FakeResultFiles::writeUniqueList(CommentKind kind, const QString &joinedFile, const QString &listFile) {
    record(kind == CommentKind::Album ? "unique-album" : "unique-topic",
           joinedFile.toStdString() + " " + listFile.toStdString());
    return QString();
}

QString FakeResultFiles::writeReport(const QString &file, const std::string &text) {
    if (failOn == "report")
        throw Error("cannot write " + file.toStdString());
    reports.emplace_back(file, text);
    replaced.push_back(false);
    return QString();
}

// Fails for "report" or "replace", so "replace" lets writeReport succeed and only the replacement
// throw.
void FakeResultFiles::replaceReport(const QString &file, const std::string &text) {
    if (failOn == "report" || failOn == "replace")
        throw Error("cannot write " + file.toStdString());
    reports.emplace_back(file, text);
    replaced.push_back(true);
}

bool FakeLauncher::start(const QStringList &arguments) {
    // A failed start is not added to started, so once started holds failAt entries, every later
    // start also returns false.
    if (static_cast<int>(started.size()) == failAt)
        return false;
    started.push_back(arguments);
    return true;
}

void ScriptedPump::processPendingMessages() {
    ++pumps;
    if (const auto it = at.find(pumps); it != at.end()) {
        // The work is copied and erased before it runs, so a nested pump inside it cannot run it
        // again.
        const auto work = it->second;
        at.erase(it);
        work();
    }
}

RunRig::RunRig() {
    store = std::make_unique<RegistryStore>(dir.filePath(QStringLiteral("registry.sqlite")));
    state.settingsFile = dir.filePath(QStringLiteral("tools.ini"));
    state.logFolder = dir.path() + QLatin1Char('/');
    protocol = std::make_unique<RunProtocol>(*store);
    // Each FakeWait call advances clockNow, which the context reads through the lambda below.
    wait.clock = &clockNow;
    context.reset(
        new RunContext{*protocol, reporter, pump, window, site, state, stop, session, [this] { return clockNow; }});
}

} // namespace quorrel::test
