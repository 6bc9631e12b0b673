#include "host/RunHost.h"

#include "core/EventLog.h"
#include "core/Process.h"
#include "core/SecretHandoff.h"
#include "core/SettingLimits.h"
#include "host/RunClient.h"
#include "host/RunMachinery.h"
#include "keyring/KeychainSecretStore.h"
#include "keyring/SettingsPasswords.h"
#include "run/SharedRunSettings.h"
#include "site/Browser.h"
#include "site/EventLoopPump.h"
#include "site/HttpClient.h"
#include "site/Proxy.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include <algorithm>
#include <unistd.h>

namespace quorrel {

namespace {

const char kProxyWithoutServer[] = "Прокси не задан: сервер пуст, страницы загружаются напрямую";

void waitForSettingsFile(const QString &path) {
    // A copy writing the file holds it only for a moment; after 50 tests it is used anyway.
    WaitWhileFileLocked(path, [] { QCoreApplication::processEvents(); });
}

// Lines of a list field end in CR LF, however they were stored.
std::string crLfLines(const std::string &text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lines += c;
        }
    }
    return lines;
}

// The settings as a field of the window would hold them.
MainSettings settled(MainSettings s) {
    s.delayMs = std::clamp(s.delayMs, kMinDelayMs, kMaxDelayMs);
    s.excludedUsers = crLfLines(s.excludedUsers);
    s.albumIds = crLfLines(s.albumIds);
    s.topicIds = crLfLines(s.topicIds);
    return s;
}

} // namespace

void ClientGauge::setRange(int maximum) {
    if (ProgressSink *gauge = gauge_())
        gauge->setRange(maximum);
}

void ClientGauge::setPosition(int position) {
    if (ProgressSink *gauge = gauge_())
        gauge->setPosition(position);
}

void ClientGauge::advance() {
    if (ProgressSink *gauge = gauge_())
        gauge->advance();
}

RunHost::RunHost(CommandLine line, RegistryStore &store, const ProgramPaths &paths, const BrowserFactory &makeBrowser,
                 RunBackend *sharedRun)
    : commandLine_(std::move(line)),
      store_(store),
      sharedRun_(sharedRun),
      protocol_(sharedRun ? RunProtocol(*sharedRun) : RunProtocol(store)),
      client_(&logClient_),
      stageGauge_([this] { return client_->stageGauge(); }),
      itemGauge_([this] { return client_->itemGauge(); }) {
    const ProgramPaths resolved = paths.settingsFile.isEmpty()
                                      ? ResolveProgramPaths(QCoreApplication::applicationDirPath())
                                      : paths;
    state_.settingsFile = resolved.settingsFile;
    state_.logFolder = resolved.logFolder;
    logClient_.setLogFolder(state_.logFolder);
    logClient_.setDiagnostic(commandLine_.diagnostic);
    settings_ = settled(MainSettings());
    pump_ = std::make_unique<EventLoopPump>();
    http_ = std::make_unique<HttpClient>(*pump_);
    http_->manager().setObjectName(QStringLiteral("httpClient"));
    if (commandLine_.role == Role::ClaimWorker) {
        // A worker of a shared run writes each item's file here, sends its rows through the
        // store and deletes it: the run's folder is on another machine.
        workFolder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorrel-work-XXXXXX"));
        if (workFolder_->isValid())
            state_.outputFolder = workFolder_->path() + QLatin1Char('/');
    } else {
        state_.outputFolder = protocol_.outputFolder();
    }
    // Waiting for the settings file handles messages; nothing of a run exists yet to be reached.
    loadSettings();
    browser_ = makeBrowser(*pump_, *this, state_.pageTimeoutSec * 1000);
    run_ = std::make_unique<RunMachinery>(*this);
    // A write that waits out another program's lock keeps the copy alive, and gives up when the
    // copy is told to stop.
    store_.setWaitHost(pump_.get(), &run_->stopRequest());
}

// The run machinery goes before the browser it works on.
RunHost::~RunHost() {
    store_.setWaitHost(nullptr, nullptr);
    run_.reset();
    browser_.browser.reset();
}

void RunHost::setSharedStoreAddress(const QString &address, const QString &hostName) {
    state_.sharedStoreAddress = address;
    state_.hostName = hostName;
}

void RunHost::setClient(RunClient *client) { client_ = client ? client : &logClient_; }

MessagePump &RunHost::pump() { return *pump_; }

void RunHost::setSettings(const MainSettings &settings) {
    settings_ = settings;
    state_.pageTimeoutSec = settings.pageTimeoutSec;
    state_.loadMoreBoundSec = settings.loadMoreBoundSec;
}

void RunHost::replaceSettings(const MainSettings &settings) {
    setSettings(settled(settings));
    client_->showSettings(settings_);
}

QString RunHost::settingsPath() const {
    if (!commandLine_.settingsFile.isEmpty())
        return commandLine_.settingsFile;
    return state_.settingsFile;
}

void RunHost::loadSettings() {
    const QString path = settingsPath();
    waitForSettingsFile(path);
    std::vector<std::string> warnings;
    std::optional<MainSettings> loaded;
    try {
        loaded = LoadSettings(path, SystemSecretStore(), EventLog(state_.logFolder), &warnings);
    } catch (const SettingsReadError &e) {
        // Said once the copy begins; the defaults stay, and are never saved over the file (see
        // saveSettings).
        unreadableSettings_ = e.what() + Cp1251(" В окне настройки по умолчанию, и поверх этого файла они записаны не "
                                                "будут. Исправьте файл и перезапустите программу.");
        unreadableReason_ = e.reason();
        return;
    }
    for (const std::string &warning : warnings)
        EventLog(state_.logFolder).tryWrite(warning);
    settingsWarnings_ = std::move(warnings);
    MainSettings s = loaded ? *loaded : settings_; // no file: the defaults stay
    if (!isMain() && commandLine_.secretsOnStdin)
        takeHandedPasswords(s);
    replaceSettings(s);
}

void RunHost::takeHandedPasswords(MainSettings &s) {
    // The copy that started this worker chose them (a run's settings file holds none); read at
    // once, so the pipe holds them no longer than the start takes.
    const std::optional<QByteArray> handoff = ReadHandoff(STDIN_FILENO);
    if (handoff && ApplySecretHandoff(*handoff, s))
        return;
    s.password.clear();
    s.proxyPassword.clear();
    EventLog(state_.logFolder)
        .tryWrite(Cp1251("Поток не получил пароли от запустившей его копии программы: войти на сайт и в прокси с "
                         "паролем он не сможет. Запустите сбор заново."));
}

void RunHost::saveSettings() {
    if (!runSettingsFile_.isEmpty()) {
        MainSettings run = settings_;
        run.password.clear();
        run.proxyPassword.clear();
        run.apiToken.clear();
        SaveSettingsFile(runSettingsFile_, run);
        return;
    }
    const QString path = settingsPath();
    if (!unreadableReason_.empty())
        throw Error(Cp1251("Настройки не сохранены: файл настроек ") + ToCp1251(path) +
                    Cp1251(" не прочитан при запуске программы (") + unreadableReason_ +
                    Cp1251("), и запись поверх него стерла бы то, что в нем хранится. Исправьте файл и "
                           "перезапустите программу."));
    MakeFolder(FolderOf(path)); // first written: a folder that cannot be made shows as the file not written
    waitForSettingsFile(path);
    SaveSettings(path, settings_, SystemSecretStore(), EventLog(state_.logFolder));
}

bool RunHost::applyProxy() {
    const MainSettings &s = settings_;
    const ProxySettings proxy{s.proxyActive, s.proxyUser, s.proxyPassword, s.proxyServer, s.proxyPort};
    const bool applied = ApplyProxy(proxy, http_->manager());
    const bool main = isMain();

    // Ticked without a server: the pages load directly, and the user is told so once (the
    // workers of the run go the same way without saying it again).
    const bool withoutServer = proxy.active && !ProxyWanted(proxy);
    if (main && withoutServer && !withoutServerNoted_) {
        const std::string note = Cp1251(kProxyWithoutServer);
        EventLog(state_.logFolder).tryWrite(note);
        showNotice(Cp1251("Это не ошибка!"), note);
    }
    withoutServerNoted_ = withoutServer;
    if (applied)
        return true;

    const std::string failure = Cp1251("Ошибка подключения к прокси серверу!");
    if (main) {
        reportFailure(failure);
        client_->restoreIdle();
    } else {
        // A worker runs unattended: nobody would answer for it, and the whole run would wait.
        EventLog(state_.logFolder).tryWrite(failure + " " + ProxyPortProblem(proxy));
    }
    return false;
}

void RunHost::beginMain() {
    if (!unreadableSettings_.empty())
        reportFailure(unreadableSettings_);
    applyProxy();
}

bool RunHost::beginWorker() {
    if (!unreadableSettings_.empty())
        EventLog(state_.logFolder).tryWrite(unreadableSettings_); // nobody answers for a worker
    MainSettings s = settings_;
    if (commandLine_.role == Role::ClaimWorker) {
        // This machine's proxy, delay and sign-in; the run's say what the files hold.
        if (state_.outputFolder.isEmpty()) {
            EventLog(state_.logFolder).tryWrite(Cp1251("Поток общего хранилища не смог создать временную папку."));
            return false;
        }
        QByteArray shared;
        try {
            shared = protocol_.backend().runSettings();
        } catch (const std::exception &e) {
            EventLog(state_.logFolder)
                .tryWrite(Cp1251("Настройки сбора не прочитаны из общего хранилища: ") + e.what());
            return false;
        }
        if (!ApplySharedRunSettings(shared, s)) {
            EventLog(state_.logFolder)
                .tryWrite(
                    Cp1251("Настройки сбора в общем хранилище не прочитаны: сбор начат другой версией программы."));
            return false;
        }
    } else if (commandLine_.role == Role::AlbumsWorker) {
        s.withTopics = false; // a worker harvests the one kind its role names
    } else {
        s.withAlbums = false;
    }
    replaceSettings(s);
    if (!applyProxy())
        return false; // nothing is harvested
    run_->startWorker();
    return true;
}

void RunHost::requestEnd() {
    if (isMain())
        run_->prepareToClose();
    else
        run_->stopRequest().request(); // the harvest under way ends without saving; its item stays pending
    client_->quitApplication();
}

void RunHost::reportFailure(const std::string &message) { client_->reportFailure(message); }

void RunHost::showNotice(const std::string &heading, const std::string &detail) {
    client_->showNotice(heading, detail);
}

void RunHost::tellWait(const std::string &line) { client_->tellWait(line); }

} // namespace quorrel
