// The command line a copy is started with. Input: the arguments, program path first, separated
// by zero bytes and read as UTF-8 (as QCoreApplication::arguments() gives them on Linux). The
// arguments a worker is started with must also parse back into its role, batch and mode.

#include "FuzzInput.h"
#include "core/CommandLine.h"
#include "core/EventLog.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorrel;
    using quorrel::fuzz::Check;
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    QStringList arguments;
    while (!rest.empty()) {
        const std::size_t zero = rest.find('\0');
        const std::string_view argument = rest.substr(0, zero);
        arguments << QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size()));
        rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    }

    const CommandLine line = ParseCommandLine(arguments);
    Check(line.role == RoleFromArguments(arguments), "ParseCommandLine takes the role of RoleFromArguments");
    Check(line.role != Role::Main || line.batch.isEmpty(), "a main copy has no batch");
    (void)IsDiagnosticMode(arguments);

    // The other way: the arguments as items of a worker's batch.
    const Role role = (size & 1) ? Role::TopicsWorker : Role::AlbumsWorker;
    const bool diagnostic = (size & 2) != 0;
    const QStringList items = arguments.mid(1);
    const CommandLine back = ParseCommandLine(QStringList{QStringLiteral("/opt/quorrel/quorrel")} +
                                              WorkerArguments(role, items, diagnostic));
    Check(back.role == role, "a worker's role reads back");
    Check(back.batch == JoinBatch(items), "a worker's batch reads back");
    Check(back.diagnostic == diagnostic, "a worker's mode reads back");
    return 0;
}
