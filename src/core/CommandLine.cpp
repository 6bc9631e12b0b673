/*
 * Reads a copy's own arguments into a CommandLine and builds the argument lists a main copy starts
 * its worker copies with. The first argument chooses the role: "a", "t" and "w" make workers,
 * anything else a main copy, whose command is then read by ParseProgramCommand. WorkerArguments
 * and ClaimWorkerArguments write the positions that ParseCommandLine reads back.
 */
#include "core/CommandLine.h"

#include "core/CollectCommand.h"
#include "core/EventLog.h"
#include "core/SecretHandoff.h"
#include "text/Error.h"

namespace quorrel {

// Only [1] is looked at, compared exactly; command words such as "collect" fall to Main.
Role RoleFromArguments(const QStringList &arguments) {
    if (arguments.size() < 2)
        return Role::Main;
    if (arguments.at(1) == QLatin1String("a"))
        return Role::AlbumsWorker;
    if (arguments.at(1) == QLatin1String("t"))
        return Role::TopicsWorker;
    if (arguments.at(1) == QLatin1String("w"))
        return Role::ClaimWorker;
    return Role::Main;
}

CommandLine ParseCommandLine(const QStringList &arguments) {
    CommandLine line;
    line.role = RoleFromArguments(arguments);
    if (line.role == Role::ClaimWorker) {
        // A claiming worker's options may come in any order. A valued option with nothing after
        // it, and any word not listed, such as "error", is passed over.
        for (int i = 2; i < arguments.size(); ++i) {
            const QString &option = arguments.at(i);
            const bool valued = i + 1 < arguments.size();
            if (option == QLatin1String(kSecretsOnStdinOption))
                line.secretsOnStdin = true;
            else if (valued && option == QLatin1String("--store"))
                line.storeAddress = arguments.at(++i);
            else if (valued && option == QLatin1String("--run"))
                line.runId = arguments.at(++i);
            else if (valued && option == QLatin1String("--settings"))
                line.settingsFile = arguments.at(++i);
        }
        line.diagnostic = IsDiagnosticMode(arguments);
        return line;
    }
    // The other workers use fixed positions: [2] is the batch, and [3] and [4] are "--settings
    // FILE" when present.
    if (line.role != Role::Main && arguments.size() >= 3)
        line.batch = arguments.at(2);
    // After the batch: the batch itself is items, each ended by ";".
    if (line.role != Role::Main)
        line.secretsOnStdin = arguments.mid(3).contains(QLatin1String(kSecretsOnStdinOption));
    line.diagnostic = IsDiagnosticMode(arguments);
    if (line.role != Role::Main && arguments.size() >= 5 && arguments.at(3) == QLatin1String("--settings"))
        line.settingsFile = arguments.at(4);
    if (line.role == Role::Main) {
        // A main copy also reads its command. collect and serve take their settings file and store
        // address from it, and collect, check and serve turn diagnostic mode off; the window keeps
        // what IsDiagnosticMode found.
        const ProgramCommand command = ParseProgramCommand(arguments);
        line.collect = command.kind == CommandKind::Collect;
        if (line.collect) {
            line.settingsFile = command.collect.settingsFile;
            line.storeAddress = command.collect.storeAddress;
            line.diagnostic = false; // "error" there is an argument of the command
        }
        if (command.kind == CommandKind::Check)
            line.diagnostic = false;
        if (command.kind == CommandKind::Serve) {
            line.diagnostic = false;
            line.settingsFile = command.serve.settingsFile;
            line.storeAddress = command.serve.storeAddress;
        }
    }
    return line;
}

QString UnknownFirstArgument(const QStringList &arguments) {
    if (arguments.size() < 2)
        return QString();
    const QString &first = arguments.at(1);
    // "w" and "error" count as known here along with "a" and "t", so none of them is reported.
    if (first == QLatin1String("a") || first == QLatin1String("t") || first == QLatin1String("w") ||
        first == QLatin1String("error"))
        return QString();
    return first;
}

QString JoinBatch(const QStringList &items) {
    // An empty list gives an empty batch; every item, the last included, is followed by ";".
    QString batch;
    for (const QString &item : items)
        batch += item + QLatin1Char(';');
    return batch;
}

QStringList WorkerSettingsArguments(const QString &settingsFile) {
    return {QStringLiteral("--settings"), settingsFile};
}

QStringList WorkerArguments(Role role, const QStringList &items, bool diagnostic) {
    // Main throws Error instead of returning a list.
    if (role == Role::Main)
        throw Error("a worker copy is either an albums or a topics worker");
    QStringList arguments{role == Role::AlbumsWorker ? QStringLiteral("a") : QStringLiteral("t"), JoinBatch(items)};
    if (diagnostic)
        arguments << QStringLiteral("error");
    return arguments;
}

QStringList ClaimWorkerArguments(const QString &storeAddress, const QString &runId, const QString &settingsFile,
                                 bool diagnostic) {
    QStringList arguments{QStringLiteral("w"), QStringLiteral("--store"), storeAddress, QStringLiteral("--run"), runId};
    // --settings goes in only when a file is named, and "error", when wanted, is always the last
    // argument.
    if (!settingsFile.isEmpty())
        arguments << WorkerSettingsArguments(settingsFile);
    if (diagnostic)
        arguments << QStringLiteral("error");
    return arguments;
}

} // namespace quorrel
