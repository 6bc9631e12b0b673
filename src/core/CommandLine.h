#pragma once

// The command line of a copy: its role, a worker's batch of items, diagnostic mode.
// Arguments are as QCoreApplication::arguments() gives them: [0] is the program itself.

#include <QString>
#include <QStringList>

namespace quorrel {

// A claiming worker ("w") takes the items of a run on a shared store one by one, of either kind.
enum class Role { Main, AlbumsWorker, TopicsWorker, ClaimWorker };

struct CommandLine {
    Role role = Role::Main;
    QString batch;           // a worker's second argument, items each followed by ";"
    bool diagnostic = false; // "error" as the last argument
    // A worker of a run from the terminal: "--settings FILE" after the batch names the run's
    // settings, which then replace the settings file.
    // A main copy: "collect" runs from the terminal; "--settings FILE" names its settings.
    QString settingsFile;
    bool collect = false;
    // A claiming worker: "w --store ADDRESS --run ID [--settings FILE] [error]" (the options in
    // any order after "w --store ADDRESS"); a main copy
    // of "collect --store ADDRESS". Empty: this machine's own store.
    QString storeAddress;
    QString runId;
    // A worker: kSecretsOnStdinOption among its arguments, its passwords on standard input.
    bool secretsOnStdin = false;
};

// "a" or "t" as the first argument (exact, case-sensitive) makes a worker; anything else,
// or nothing, a main copy.
Role RoleFromArguments(const QStringList &arguments);
CommandLine ParseCommandLine(const QStringList &arguments);

// The first argument when it names no role of a window copy: not "a", "t" or "error" (the
// commands "collect", "--help", "-h" and "--version" are read before, see ParseProgramCommand).
// Empty when there is none. A main copy is not started on a mistyped command: it would share
// the store with a run under way.
QString UnknownFirstArgument(const QStringList &arguments);

// "A;B;" for the items A and B.
QString JoinBatch(const QStringList &items);

// The arguments a worker copy is started with, no shell in between:
// "a" or "t", the batch, and "error" in diagnostic mode.
// A run from the terminal puts WorkerSettingsArguments between the batch and "error".
QStringList WorkerSettingsArguments(const QString &settingsFile);
QStringList WorkerArguments(Role role, const QStringList &items, bool diagnostic);
// A claiming worker of the run on the shared store at the address; settingsFile may be empty.
QStringList ClaimWorkerArguments(const QString &storeAddress, const QString &runId, const QString &settingsFile,
                                 bool diagnostic);

} // namespace quorrel
