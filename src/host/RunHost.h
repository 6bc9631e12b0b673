#pragma once

// The run host of one copy, main or worker, with or without a window: it owns the settings as
// plain data, the run state, the message pump, the HTTP client, the browser (through its
// interface) and the run machinery, and it carries the notices of a run to its client. The
// window and the terminal command are its clients; a worker copy's client is the log.

#include "core/CommandLine.h"
#include "core/Host.h"
#include "core/ProgramPaths.h"
#include "core/Reporter.h"
#include "core/SettingsFile.h"
#include "host/LogClient.h"
#include "run/RunState.h"
#include "store/RunProtocol.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorrel {

class Browser;
class EventLoopPump;
class HttpClient;
class RegistryStore;
class RunBackend;
class RunClient;
class RunMachinery;

// A gauge of the client's, or none while the client shows none.
class ClientGauge : public ProgressSink {
public:
    explicit ClientGauge(std::function<ProgressSink *()> gauge) : gauge_(std::move(gauge)) {}
    void setRange(int maximum) override;
    void setPosition(int position) override;
    void advance() override;

private:
    std::function<ProgressSink *()> gauge_;
};

// The browser a host works with, and how large its page's document is now (which tells the
// load-more cycle whether a long list still grows; empty when the browser cannot say).
struct HostBrowser {
    std::unique_ptr<Browser> browser;
    std::function<long long()> documentSize;
};

class RunHost : public Reporter {
public:
    // Builds the browser once the pump and the page time-out are known; the program entry hands
    // in the web engine's, tests their own.
    using BrowserFactory = std::function<HostBrowser(MessagePump &pump, Reporter &reporter, int pageTimeoutMs)>;

    // paths without a settings file mean those of the executable (core/ProgramPaths.h).
    // sharedRun: the run protocol's store shared between machines, outliving the host; null:
    // this machine's own store.
    RunHost(CommandLine line, RegistryStore &store, const ProgramPaths &paths, const BrowserFactory &makeBrowser,
            RunBackend *sharedRun = nullptr);
    ~RunHost() override;
    RunHost(const RunHost &) = delete;
    RunHost &operator=(const RunHost &) = delete;

    // Who shows the run; null gives the log client back.
    void setClient(RunClient *client);
    RunClient &client() { return *client_; }

    const CommandLine &commandLine() const { return commandLine_; }
    bool isMain() const { return commandLine_.role == Role::Main; }
    RunState &runState() { return state_; }
    RegistryStore &store() { return store_; }
    // What the copies of a run tell each other: over the shared store when there is one.
    RunProtocol &protocol() { return protocol_; }
    bool sharesRuns() const { return sharedRun_ != nullptr; }
    // The shared store's address and this machine's name there (see RunState).
    void setSharedStoreAddress(const QString &address, const QString &hostName);
    MessagePump &pump();
    HttpClient &httpClient() { return *http_; }
    Browser &browser() { return *browser_.browser; }
    const std::function<long long()> &documentSize() const { return browser_.documentSize; }
    RunMachinery &run() { return *run_; }
    ProgressSink &stageGauge() { return stageGauge_; }
    ProgressSink &itemGauge() { return itemGauge_; }

    // The settings of the copy. setSettings takes them from a client that shows them (its
    // controls changed); replaceSettings sets them from elsewhere and has the client show them.
    const MainSettings &settings() const { return settings_; }
    void setSettings(const MainSettings &settings);
    void replaceSettings(const MainSettings &settings);

    // The settings file. A file that is there but cannot be read leaves the defaults and is
    // reported when the copy starts its work. saveSettings throws quorrel::Error when the file
    // cannot be written, and refuses to write over a file that could not be read at start.
    void loadSettings();
    void saveSettings();
    // Saving writes this file instead, without the passwords: the settings of a run from the
    // terminal, for its workers; the settings file stays as it is.
    void setRunSettingsFile(const QString &path) { runSettingsFile_ = path; }
    const std::string &unreadableSettings() const { return unreadableSettings_; }
    const std::vector<std::string> &settingsWarnings() const { return settingsWarnings_; }

    // Applies the proxy settings to the browser and the HTTP client. False when the proxy is on
    // with a server and its port is not a whole number from 1 to 65535: a main copy reports it
    // and goes back to idle, a worker only logs it. Ticked without a server, pages load
    // directly, which a main copy notes in the log.
    bool applyProxy();

    // The wizard's identifier lists, line for line with its check lists.
    std::vector<std::string> &wizardIds(bool albums) { return albums ? wizardAlbumIds_ : wizardTopicIds_; }

    // A main copy begins: a settings file that could not be read is reported, the proxy
    // applied (a bad port has been reported; the copy stays usable).
    void beginMain();
    // A worker copy begins harvesting the kind its role names. False when it cannot (its proxy
    // port is no number): nothing is harvested and the copy should end.
    bool beginWorker();
    // A request to end from outside (SIGTERM) of a copy without a window: a main copy stops its
    // run as a closed window does, a worker stops as on the shared stop request, so no file is
    // left half-written; then the copy quits.
    void requestEnd();

    // Reporter: to the client.
    void reportFailure(const std::string &message) override;
    void showNotice(const std::string &heading, const std::string &detail) override;
    void tellWait(const std::string &line) override;

private:
    QString settingsPath() const;
    // A worker started with its passwords on standard input takes them into s.
    void takeHandedPasswords(MainSettings &s);

    CommandLine commandLine_;
    RegistryStore &store_;
    RunBackend *sharedRun_;
    RunProtocol protocol_;
    RunState state_;
    MainSettings settings_;
    LogClient logClient_;
    RunClient *client_;
    ClientGauge stageGauge_;
    ClientGauge itemGauge_;
    std::vector<std::string> wizardAlbumIds_;
    std::vector<std::string> wizardTopicIds_;
    std::unique_ptr<EventLoopPump> pump_;
    std::unique_ptr<HttpClient> http_;
    HostBrowser browser_;
    std::unique_ptr<RunMachinery> run_;
    QString runSettingsFile_;
    std::unique_ptr<QTemporaryDir> workFolder_; // a claiming worker's item files on their way
    // tools.ini was there but could not be read: the message for the user and its reason alone.
    std::string unreadableSettings_;
    std::vector<std::string> settingsWarnings_;
    std::string unreadableReason_;
    // The proxy is ticked without a server, and the user has been told that pages load directly.
    bool withoutServerNoted_ = false;
};

} // namespace quorrel
