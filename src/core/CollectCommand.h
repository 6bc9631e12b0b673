#pragma once

// The command for unattended runs:
//   quorrel collect COMMUNITY --out DIR [--workers N] [--no-albums] [--no-topics]
//                   [--albums ID,ID...] [--topics ID,ID...] [--city] [--exclude FILE]
//                   [--delay MS] [--login NAME] [--resume | --fresh] [--settings FILE]
//                   [--source pages|api] [--api-rate N]
//                   [--encoding utf-8|windows-1251] [--store postgresql://USER@HOST:PORT/DB]
//                   [--wait-hosts SEC]
//   quorrel check COMMUNITY [--login NAME]
//   quorrel serve --store postgresql://USER@HOST:PORT/DB [--workers N] [--settings FILE]
// plus "quorrel --help" and "quorrel --version". Window-free: the program entry turns the
// request into a run.

#include "core/SettingLimits.h"
#include "text/OutputEncoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorrel {

// What to do with item files an interrupted run left in the output folder.
enum class LeftFiles { Refuse, Resume, Fresh };

struct CollectRequest {
    QString community;
    QString outputFolder;
    int workers = kDefaultWorkers;
    bool withAlbums = true;
    bool withTopics = true;
    QStringList albumIds; // empty: every album of the community
    QStringList topicIds;
    bool withCity = false;
    QString excludedUsersFile;    // empty: nobody excluded
    std::optional<int> delayMs;   // none: the settings file's
    std::optional<QString> login; // none: the settings file's sign-in
    LeftFiles leftFiles = LeftFiles::Refuse;
    QString settingsFile; // empty: the program's own settings file
    // Read through the site's JSON API (its token from QUORREL_TOKEN or the settings) instead of
    // its pages.
    bool apiSource = false;
    std::optional<int> apiRate;             // none: the settings file's
    std::optional<OutputEncoding> encoding; // of the files; none: the settings file's
    // A store shared with worker hosts on other machines (a PostgreSQL address, no password);
    // empty: the settings file's, and without one this machine's own store.
    QString storeAddress;
    std::optional<int> waitHostsSec; // none: the settings file's
};

// A worker host: it serves the runs of a shared store with up to `workers` worker copies.
struct ServeRequest {
    QString storeAddress;
    int workers = kDefaultWorkers;
    QString settingsFile; // empty: the program's own settings file
};

// The check of the site's markup: the pages a run reads, opened once each.
struct CheckRequest {
    QString community;
    std::optional<QString> login; // none: the settings file's sign-in
};

enum class CommandKind { Window, Collect, Check, Serve, Help, Version, Invalid };

struct ProgramCommand {
    CommandKind kind = CommandKind::Window;
    CollectRequest collect;
    CheckRequest check;
    ServeRequest serve;
    QString problem; // Invalid: what is wrong, one line (UTF-8 text)
};

// Reads the arguments as QCoreApplication::arguments() gives them ([0] is the program). No
// argument, or a role of the window's command line (see UnknownFirstArgument), is the window;
// any other first argument is Invalid.
ProgramCommand ParseProgramCommand(const QStringList &arguments);

// The users an exclusion file (--exclude) names, one a line, with the blank lines and the blanks
// around each name left out; nothing when its bytes are not UTF-8 text (UTF-16 with or without
// its byte-order mark, another code page, a zero byte). A UTF-8 byte-order mark is allowed.
std::optional<QStringList> ExclusionFileUsers(const QByteArray &bytes);

// The usage of the command, ending with a newline.
QString CollectUsageText();

} // namespace quorrel
