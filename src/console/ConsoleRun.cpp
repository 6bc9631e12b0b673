/*
 * Runs a collection from the terminal through the run host, with no window. prepare lays the
 * command's options over the host's settings and sets up the workers' launch; a refusal prints one
 * line, logs it and yields kExitNotStarted. begin then starts the controller, and the host's
 * callbacks turn answers, messages and finished items into lines on standard error. A signal or a
 * stopped run leads to windDown, which polls until the workers leave. finish is the single exit
 * point: finished_ turns every later call into a no-op, and the exit status is queued on the event
 * loop.
 */
#include "console/ConsoleRun.h"

#include "console/MessageLines.h"
#include "core/CommandLine.h"
#include "core/EventLog.h"
#include "core/RunSettingsFolder.h"
#include "core/SecretHandoff.h"
#include "host/RunHost.h"
#include "host/RunMachinery.h"
#include "run/ConsoleProgress.h"
#include "run/RunConflict.h"
#include "run/RunReport.h"
#include "run/WorkList.h"
#include "site/MessageWait.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace quorrel {

namespace {

// The live progress line is redrawn once a second, and only when standard error is a terminal.
constexpr int kLiveIntervalMs = 1000;
// How long stopped workers may take to leave before they are ended.
constexpr int kWorkerLeaveMs = 60000;

// Settings memo fields hold one entry per line, CRLF-separated and in Windows-1251; for example
// {"12","34"} becomes "12\r\n34".
std::string memoLines(const QStringList &lines) { return ToCp1251(lines.join(QLatin1String("\r\n"))); }

// Only plain files matching the item file patterns count; subfolders are ignored.
bool interruptedRunIn(const QString &folder) {
    return !QDir(folder).entryList(ItemFilePatterns(), QDir::Files).isEmpty();
}

// The file name ending for a picture's bytes, by their signature.
QString pictureSuffix(const QByteArray &picture) {
    // The check goes by leading signature bytes; for example bytes starting FF D8 get "jpg", and
    // anything unrecognised gets "img" so the temporary file still has an ending.
    if (picture.startsWith("GIF8"))
        return QStringLiteral("gif");
    if (picture.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (picture.startsWith("\xFF\xD8"))
        return QStringLiteral("jpg");
    return QStringLiteral("img");
}

} // namespace

namespace {

// Without a terminal on standard input nothing is read, so piped input is never taken as a
// password.
bool readPassword(const QString &login, QString &password) {
    if (::isatty(STDIN_FILENO) != 1)
        return false;
    std::fprintf(stderr, "%s", QStringLiteral("Пароль для входа %1: ").arg(login).toUtf8().constData());
    std::fflush(stderr);
    termios saved{};
    // Echo is turned off only when the terminal's attributes could be read, and the saved
    // attributes are restored after the read whether or not a line came.
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the cursor is moved to a new line here.
    std::fputc('\n', stderr);
    if (!got || line.empty())
        return false;
    password = QString::fromLocal8Bit(line.c_str());
    return true;
}

} // namespace

// Sources in order: the environment variable, then the settings file's password when its login
// matches, compared in Windows-1251 as the settings keep it, then the terminal.
bool CommandLinePassword(const QString &login, const MainSettings &settings, QString &password) {
    if (qEnvironmentVariableIsSet(kPasswordVariable)) {
        password = qEnvironmentVariable(kPasswordVariable);
        return true;
    }
    if (settings.login == ToCp1251(login) && !settings.password.empty()) {
        password = FromCp1251(settings.password);
        return true;
    }
    return readPassword(login, password);
}

// terminal_ is judged on standard error because that is where the live line is drawn. The
// wind-down timer repeats every 200 ms while windDown keeps restarting it.
ConsoleRun::ConsoleRun(RunHost &host, CollectRequest request)
    : host_(host), request_(std::move(request)), terminal_(::isatty(STDERR_FILENO) == 1) {
    liveTimer_.setInterval(kLiveIntervalMs);
    QObject::connect(&liveTimer_, &QTimer::timeout, [this] { showLive(); });
    windDownTimer_.setInterval(200);
    QObject::connect(&windDownTimer_, &QTimer::timeout, [this] { windDown(); });
}

ConsoleRun::~ConsoleRun() = default;

// Checks run in order and the first failure ends preparation; refuse prints the reason, writes it
// to the event log and returns 3.
int ConsoleRun::prepare() {
    const auto refuse = [this](const QString &why) {
        print(QStringLiteral("quorrel: ") + why);
        EventLog(host_.runState().logFolder).tryWrite(ToCp1251(why));
        return kExitNotStarted;
    };
    if (!request_.settingsFile.isEmpty() && !QFileInfo::exists(request_.settingsFile))
        return refuse(QStringLiteral("файл настроек %1 не найден. Укажите существующий файл в --settings.")
                          .arg(request_.settingsFile));
    if (!host_.unreadableSettings().empty())
        return refuse(MessageAsOneLine(host_.unreadableSettings()));
    // In the log already; the terminal's user learns of them before the run takes the settings.
    for (const std::string &warning : host_.settingsWarnings())
        print(QStringLiteral("quorrel: ") + MessageAsOneLine(warning));

    // The request's fields override a copy of the host's settings. The excluded users are cleared
    // so that the settings file's list applies only when a file is named.
    MainSettings s = host_.settings();
    s.community = ToCp1251(request_.community);
    s.withAlbums = request_.withAlbums;
    s.withTopics = request_.withTopics;
    s.albumIds = memoLines(request_.albumIds);
    s.topicIds = memoLines(request_.topicIds);
    s.withCity = request_.withCity;
    s.excludedUsers.clear();
    if (!request_.excludedUsersFile.isEmpty()) {
        QFile file(request_.excludedUsersFile);
        if (!file.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("не удалось прочитать файл исключенных пользователей %1: %2. Проверьте "
                                         "путь и права на чтение.")
                              .arg(request_.excludedUsersFile, file.errorString()));
        // An empty optional leads to the refusal that asks for a UTF-8 file.
        const std::optional<QStringList> excluded = ExclusionFileUsers(file.readAll());
        if (!excluded)
            return refuse(QStringLiteral("файл исключенных пользователей %1 не в кодировке UTF-8 (например, в UTF-16). "
                                         "Сохраните его как текст UTF-8.")
                              .arg(request_.excludedUsersFile));
        s.excludedUsers = memoLines(*excluded);
    }
    // Optional options override the settings only when given on the command line.
    if (request_.delayMs)
        s.delayMs = *request_.delayMs;
    if (request_.waitHostsSec)
        s.waitHostsSec = *request_.waitHostsSec;
    if (request_.encoding)
        s.outputEncoding = *request_.encoding;
    // The password is looked up while s still holds the settings file's login, so the file's
    // password is used only for that same login.
    if (request_.login) {
        const std::string login = ToCp1251(*request_.login);
        QString password;
        if (!CommandLinePassword(*request_.login, s, password))
            return refuse(QStringLiteral("нет пароля для входа %1: задайте его в переменной окружения %2 или "
                                         "запустите команду в терминале, чтобы ввести его.")
                              .arg(*request_.login, QLatin1String(kPasswordVariable)));
        s.login = login;
        s.password = ToCp1251(password);
    }
    if (const std::optional<std::string> proxyPassword = PasswordFromEnvironment(kProxyPasswordVariable))
        s.proxyPassword = *proxyPassword;
    s.apiSource = request_.apiSource;
    if (request_.apiRate)
        s.apiRate = *request_.apiRate;
    // The environment's token, trimmed, replaces the stored one; with the API source chosen, an
    // empty token refuses the run.
    if (s.apiSource) {
        if (qEnvironmentVariableIsSet(kTokenVariable))
            s.apiToken = qEnvironmentVariable(kTokenVariable).trimmed().toStdString();
        if (s.apiToken.empty())
            return refuse(QStringLiteral("нет ключа доступа к API сайта: задайте его в переменной окружения %1 или в "
                                         "настройках окна программы.")
                              .arg(QLatin1String(kTokenVariable)));
    }
    host_.replaceSettings(s);

    // Before anything of the folder is looked at: another run's files may lie in it.
    try {
        // A run already going on in the folder refuses this one; an unreadable state passes here
        // and is asked again at the run's start.
        if (const auto other = RunGoingOn(host_.protocol()))
            return refuse(MessageAsOneLine(RunGoingOnNote(*other)));
    } catch (...) {
        // Unreadable now: the run's own start asks again and says why.
    }

    // Made when missing, and tried for writing, by the run's own check of the folder.
    folder_ = QDir(request_.outputFolder).absolutePath();
    // Leftover item files stop the run only when neither resume nor fresh was asked for.
    if (request_.leftFiles == LeftFiles::Refuse && interruptedRunIn(folder_))
        return refuse(QStringLiteral("в папке %1 остались файлы прерванного сбора. Укажите --resume, чтобы "
                                     "продолжить его, или --fresh, чтобы начать заново (эти файлы будут отложены).")
                          .arg(folder_));

    // The workers' settings: the run's, without the passwords, which go on their standard input.
    runSettings_ = std::make_unique<RunSettingsFolder>(QDir::tempPath());
    if (!runSettings_->isValid())
        return refuse(QStringLiteral("не удалось создать временную папку: %1. Проверьте место и права в TMPDIR.")
                          .arg(runSettings_->errorString()));
    const QString settingsFile = runSettings_->filePath(QStringLiteral("run.ini"));
    host_.setRunSettingsFile(settingsFile);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Workers use Qt's offscreen platform, so they need no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ProcessLauncher &launcher = host_.run().launcher();
    launcher.setRunArguments(WorkerSettingsArguments(settingsFile));
    launcher.setEnvironment(environment);
    // The secrets are built from the full settings s, including passwords, while the settings file
    // the workers read is written separately.
    launcher.setSecrets(EncodeSecretHandoff(s));
    launcher.setOutputDiscarded(true);
    return 0;
}

// beginning_ tells onSignal not to wind down while the controller is starting; once the start
// returns, a pending signal is handled here instead.
void ConsoleRun::begin() {
    beginning_ = true;
    host_.beginMain(); // a bad proxy port is said; the run's own start says it again and stops
    if (terminal_)
        liveTimer_.start();
    host_.run().controller().start(request_.workers);
    beginning_ = false;
    if (finished_)
        return;
    if (signal_ != 0) {
        windDown();
        return;
    }
    // A start that never reached monitoring exits with 3; its reason was already printed by the
    // callbacks.
    if (!host_.run().session().monitoring)
        finish(kExitNotStarted); // the reason has been printed
}

bool ConsoleRun::pickFolder(QString &folder) {
    folder = folder_;
    return true;
}

bool ConsoleRun::askResume() { return request_.leftFiles == LeftFiles::Resume; }

// The quit is queued so that it takes effect only after the current handler has returned.
void ConsoleRun::quitApplication() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void ConsoleRun::showMessage(const std::string &text) {
    EventLog(host_.runState().logFolder).tryWrite(text);
    print(MessageAsLines(text));
}

void ConsoleRun::reportFailure(const std::string &text) {
    EventLog(host_.runState().logFolder).tryWrite(text);
    print(QStringLiteral("quorrel: ") + MessageAsOneLine(text));
}

void ConsoleRun::tellWait(const std::string &line) {
    EventLog(host_.runState().logFolder).tryWrite(line);
    print(QStringLiteral("quorrel: ") + MessageAsOneLine(line));
}

// Without a terminal, or after a signal, the answer is empty.
QString ConsoleRun::answerCaptcha(const QByteArray &picture, const QString &address) {
    if (::isatty(STDIN_FILENO) != 1 || signal_ != 0)
        return {};
    QString saved;
    if (!picture.isEmpty()) {
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/quorrel-captcha-XXXXXX.") + pictureSuffix(picture));
        // The file outlives its object so the user can open it. It is deleted on a failed write,
        // and after the answer is read.
        file.setAutoRemove(false);
        if (file.open() && file.write(picture) == picture.size() && file.flush())
            saved = file.fileName();
        else if (!file.fileName().isEmpty())
            QFile::remove(file.fileName());
    }
    // The live line would write over the question.
    const bool live = liveTimer_.isActive();
    // The timer is resumed afterwards only if it was running before.
    liveTimer_.stop();
    if (saved.isEmpty())
        print(QStringLiteral("quorrel: API сайта требует проверку «не робот» (капча). Картинку сохранить не удалось, "
                             "откройте ее по адресу %1")
                  .arg(address));
    else
        print(QStringLiteral("quorrel: API сайта требует проверку «не робот» (капча). Картинка сохранена в файл %1")
                  .arg(saved));
    std::fprintf(stderr, "%s",
                 QStringLiteral("Введите код с картинки (пустая строка остановит сбор): ").toUtf8().constData());
    std::fflush(stderr);
    const QString answer = readTypedLine();
    if (!saved.isEmpty())
        QFile::remove(saved);
    if (live)
        liveTimer_.start();
    return answer;
}

// Standard input is polled with a zero timeout, and between polls messages are handled in slices
// of up to 200 ms until input or a signal arrives.
QString ConsoleRun::readTypedLine() {
    const auto typed = [] {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        return ::poll(&input, 1, 0) > 0;
    };
    // In steps, so that the run's timers and a signal are served while the user reads the picture.
    while (!typed()) {
        if (signal_ != 0)
            return {};
        WaitWhileHandlingMessages(
            host_.pump(), [&] { return typed() || signal_ != 0; }, 200);
    }
    std::string line;
    if (!std::getline(std::cin, line))
        return {};
    return QString::fromLocal8Bit(line.c_str()).trimmed();
}

// If the protocol cannot be read, a row with only the identifier still counts the item.
void ConsoleRun::itemFinished(const std::string &item) {
    ReportRow row;
    try {
        row = ItemReportRow(item, host_.protocol());
    } catch (...) {
        row.identifier = item;
    }
    tell(row);
}

void ConsoleRun::showHosts(const std::vector<HostBeat> &hosts) { print(ServingHostsLine(hosts)); }

// Both itemFinished and runCompleted can report the same item; told_ makes sure it is counted and
// printed only once.
void ConsoleRun::tell(const ReportRow &row) {
    if (!told_.insert(row.identifier).second)
        return;
    ++done_;
    rows_ += row.rowsWritten;
    print(FinishedItemLine(row, done_, workItemCount()));
}

// Empty entries in workItems are skipped; for example {"album-1","","topic-2"} gives 2.
int ConsoleRun::workItemCount() const {
    int total = 0;
    for (const std::string &entry : host_.runState().workItems)
        total += entry.empty() ? 0 : 1;
    return total;
}

// The report's rows are told only for identifiers that are in the run's work items.
void ConsoleRun::runCompleted(const RunReport &report, bool resultsWritten) {
    // The items the workers gave up on never reached the done mark: told here, as the report has them.
    const std::vector<std::string> &items = host_.runState().workItems;
    for (const ReportRow &row : report.rows)
        if (std::find(items.begin(), items.end(), row.identifier) != items.end())
            tell(row);
    // whole requires both written results and a complete report.
    const bool whole = resultsWritten && ReportComplete(report);
    // Stopped while the files were finished: they were, and the status says how the run went;
    // only a city pass cut short by the stop leaves the results short of what was asked.
    if (signalWhileCompleting_ && resultsWritten && !request_.withCity) {
        finish(whole ? kExitComplete : kExitNotComplete);
        return;
    }
    if (signal_ != 0) {
        windDown();
        return;
    }
    finish(whole ? kExitComplete : kExitNotComplete);
}

void ConsoleRun::runStopped() { windDown(); }

// A second signal ends the workers and exits at once with 128 plus the first signal's number; for
// example SIGINT (2) gives 130.
void ConsoleRun::onSignal(int signal) {
    if (finished_)
        return;
    if (signal_ != 0) {
        // Asked again: the workers are not waited for any longer.
        host_.run().launcher().endAll();
        finish(128 + signal_);
        return;
    }
    signal_ = signal;
    // During completing, only a stop request is made, so the joining of files can run to its end,
    // and runCompleted then picks the status.
    if (host_.run().session().completing) {
        // The workers are done; the files are being joined: they are finished, not left half-way.
        signalWhileCompleting_ = true;
        print(QStringLiteral("quorrel: сбор останавливается, собранное записывается в итоговые файлы..."));
        host_.run().stopRequest().request();
        return;
    }
    print(QStringLiteral("quorrel: сбор останавливается, потоки завершают работу..."));
    host_.run().prepareToClose(); // as the close box: the workers are told to stop, nothing half-written is kept
    // During begin, winding down is left to begin itself once the controller's start has returned.
    if (!beginning_)
        windDown();
}

// The clock starts at the first call. While workers still run and less than 60 s have passed, the
// 200 ms timer is restarted and this method runs again; after that the remaining workers are
// ended.
void ConsoleRun::windDown() {
    if (finished_)
        return;
    if (!windingDown_.isValid())
        windingDown_.start();
    ProcessLauncher &launcher = host_.run().launcher();
    if (launcher.anyRunning() && !windingDown_.hasExpired(kWorkerLeaveMs)) {
        windDownTimer_.start();
        return;
    }
    if (launcher.anyRunning())
        launcher.endAll();
    // Without a signal the run stopped itself, short of its end.
    finish(signal_ != 0 ? 128 + signal_ : kExitNotComplete);
}

// "\r\x1b[K" returns to the line start and clears it, and no newline is written, so each draw
// replaces the last; liveShown_ lets print clear the line before writing.
void ConsoleRun::showLive() {
    if (!host_.run().session().monitoring)
        return;
    const int total = workItemCount();
    const qint64 elapsed = host_.runState().startTime.secsTo(QDateTime::currentDateTime());
    std::fprintf(stderr, "\r\x1b[K%s", LiveProgressLine(done_, total, rows_, elapsed).toUtf8().constData());
    std::fflush(stderr);
    liveShown_ = true;
}

void ConsoleRun::print(const QString &text) {
    if (liveShown_) {
        std::fputs("\r\x1b[K", stderr);
        liveShown_ = false;
    }
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Both timers are stopped and the live line is cleared, and the exit is queued with a zero delay
// so the current callbacks finish first.
void ConsoleRun::finish(int status) {
    if (finished_)
        return;
    finished_ = true;
    liveTimer_.stop();
    windDownTimer_.stop();
    if (liveShown_) {
        std::fputs("\r\x1b[K", stderr);
        liveShown_ = false;
    }
    QTimer::singleShot(0, qApp, [status] { QCoreApplication::exit(status); });
}

} // namespace quorrel
