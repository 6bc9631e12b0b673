#include "store/RegistryRunBackend.h"

#include "store/RegistryStore.h"
#include "store/RunOwner.h"
#include "text/Cp1251.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <exception>

namespace quorrel {

namespace {

// The store keeps the names of the Windows program the protocol was first spoken with.
const QString &vendor() {
    static const QString name = QStringLiteral("Ostrand");
    return name;
}
// The values of one run: the gate, the stop request, the heartbeat and one mark per item.
const QString &runKey() {
    static const QString name = QStringLiteral("Tessarine");
    return name;
}
// What outlives a run: the output folder, the titles and the site's pause (the site pushes back
// at the account, whichever run asks).
const QString &programKey() {
    static const QString name = QStringLiteral("Quorrel");
    return name;
}

const QString &gateName() {
    static const QString name = QStringLiteral("run");
    return name;
}
const QString &stopName() {
    static const QString name = QStringLiteral("killall");
    return name;
}
const QString &heartbeatName() {
    static const QString name = QStringLiteral("is_run");
    return name;
}
const QString &folderName() {
    static const QString name = QStringLiteral("ToDir");
    return name;
}
// Names no item can take: items are "album-..." and "topic-...".
const QString &runIdName() {
    static const QString name = QStringLiteral("run_id");
    return name;
}
const QString &runOwnerName() {
    static const QString name = QStringLiteral("run_owner");
    return name;
}
const QString &runEndedName() {
    static const QString name = QStringLiteral("run_ended");
    return name;
}
const QString &runCommunityName() {
    static const QString name = QStringLiteral("run_group");
    return name;
}
const QString &runFolderName() {
    static const QString name = QStringLiteral("run_folder");
    return name;
}
const QString &runStartedName() {
    static const QString name = QStringLiteral("run_started");
    return name;
}
const QString &pauseName() {
    static const QString name = QStringLiteral("pause_until");
    return name;
}
// "outcome-album-..." cannot be an item either; one text per item: "<outcome>;<rows written>;
// <rows excluded>;<attempts>;<seconds>".
QString recordName(const std::string &item) { return QStringLiteral("outcome-") + FromCp1251(item); }

// The reason of an outcome other than complete, beside the record so that the record's text
// stays as copies of every version read it: "reason-album-...".
QString reasonName(const std::string &item) { return QStringLiteral("reason-") + FromCp1251(item); }
// Beside the record rather than in it: records of older copies, and older copies reading these,
// keep their five fields.
QString lossyName(const std::string &item) { return QStringLiteral("lossy-") + FromCp1251(item); }

const char *const kOutcomeWords[] = {"complete", "cut", "failed", "refused", "stopped"};

// "joined-" and the joined file's name; its text: the whole path on the first line, then one line
// "<lines>:<item>" per item, in the order of the file.
QString joinedName(const QString &joinedFile) {
    return QStringLiteral("joined-") + joinedFile.section(QLatin1Char('/'), -1);
}

QString titleName(const std::string &item) { return QStringLiteral("title-") + FromCp1251(item); }

} // namespace

std::optional<RunDescription> RegistryRunBackend::claimRun(const RunIdentity &run, const RunDescription &description) {
    std::optional<RunDescription> other;
    // Under the write lock from the look to the last write: a copy claiming at the same moment
    // waits, then finds this run.
    store_.inWriteTransaction(QStringLiteral("начать новый сбор"), [&] {
        if (!isRunEnded() && RunOwnerStillRuns(currentRun())) {
            other = runDescription();
            return;
        }
        // The rest of the key is the earlier run's until resetRun: a resumed run reads its records.
        store_.writeRegValue(vendor(), runKey(), runIdName(), run.id, KindText, StoreWait::Lasting);
        store_.writeRegValue(vendor(), runKey(), runOwnerName(), run.owner, KindText, StoreWait::Lasting);
        store_.writeRegValue(vendor(), runKey(), runEndedName(), 0, KindAuto, StoreWait::Lasting);
        describeRun(description);
    });
    return other;
}

void RegistryRunBackend::resetRun(const RunIdentity &run) {
    // In one transaction: between the key's deletion and the identity's write a copy looking for
    // a run under way would find none.
    store_.inWriteTransaction(QStringLiteral("подготовить хранилище к новому сбору"), [&] {
        const bool claimed = !run.id.isEmpty() && currentRun().id == run.id;
        const RunDescription described = claimed ? runDescription() : RunDescription{};
        store_.deleteRegKey(vendor(), runKey(), StoreWait::Lasting);
        store_.writeRegValue(vendor(), runKey(), gateName(), 0, KindAuto, StoreWait::Lasting);
        if (!run.id.isEmpty()) {
            store_.writeRegValue(vendor(), runKey(), runIdName(), run.id, KindText, StoreWait::Lasting);
            store_.writeRegValue(vendor(), runKey(), runOwnerName(), run.owner, KindText, StoreWait::Lasting);
        }
        if (claimed)
            describeRun(described);
    });
}

RunIdentity RegistryRunBackend::currentRun() {
    RunIdentity run;
    run.id = store_.readRegText(vendor(), runKey(), runIdName());
    run.owner = store_.readRegText(vendor(), runKey(), runOwnerName());
    return run;
}

void RegistryRunBackend::describeRun(const RunDescription &run) {
    store_.writeRegValue(vendor(), runKey(), runCommunityName(), FromCp1251(run.community), KindText,
                         StoreWait::Lasting);
    store_.writeRegValue(vendor(), runKey(), runFolderName(), run.folder, KindText, StoreWait::Lasting);
    store_.writeRegValue(vendor(), runKey(), runStartedName(), run.startedMs, KindInteger, StoreWait::Lasting);
}

RunDescription RegistryRunBackend::runDescription() {
    RunDescription run;
    try {
        run.community = ToCp1251(store_.readRegText(vendor(), runKey(), runCommunityName()));
        run.folder = store_.readRegText(vendor(), runKey(), runFolderName());
        run.startedMs = store_.readRegValue(vendor(), runKey(), runStartedName(), qint64(0), KindInteger).toLongLong();
    } catch (const StoreBusy &) {
        throw;
    } catch (const std::exception &) {
        // A value of another type: the description stands as far as it was read.
    }
    return run;
}

void RegistryRunBackend::endRun() {
    store_.writeRegValue(vendor(), runKey(), runEndedName(), 1, KindAuto, StoreWait::Lasting);
}

bool RegistryRunBackend::isRunEnded() { return store_.readRegInt(vendor(), runKey(), runEndedName(), 0) != 0; }

// Written again at every tick of the monitor, so a lock only delays it.
void RegistryRunBackend::openGate() { store_.writeRegValue(vendor(), runKey(), gateName(), 1); }

bool RegistryRunBackend::isGateOpen() { return store_.readRegInt(vendor(), runKey(), gateName(), 0) == 1; }

void RegistryRunBackend::markPending(const std::string &item) {
    store_.writeRegValue(vendor(), runKey(), FromCp1251(item), 1, KindAuto, StoreWait::Lasting);
}

void RegistryRunBackend::markDone(const std::string &item) {
    store_.writeRegValue(vendor(), runKey(), FromCp1251(item), 0, KindAuto, StoreWait::Lasting);
}

MarkState RegistryRunBackend::markState(const std::string &item) {
    const QVariant mark = store_.readRegValue(vendor(), runKey(), FromCp1251(item), QVariant(), KindInteger);
    if (!mark.isValid())
        return MarkState::Unmarked;
    return mark.toInt() == 0 ? MarkState::Done : MarkState::Pending;
}

void RegistryRunBackend::setItemRecord(const std::string &item, const ItemRecord &record) {
    const QString text = QStringLiteral("%1;%2;%3;%4;%5")
                             .arg(QLatin1String(kOutcomeWords[static_cast<int>(record.outcome)]))
                             .arg(record.rowsWritten)
                             .arg(record.rowsExcluded)
                             .arg(record.attempts)
                             .arg(record.seconds);
    store_.writeRegValue(vendor(), runKey(), reasonName(item), FromCp1251(record.reason), KindText, StoreWait::Lasting);
    store_.writeRegValue(vendor(), runKey(), lossyName(item), record.rowsLossy, KindInteger, StoreWait::Lasting);
    store_.writeRegValue(vendor(), runKey(), recordName(item), text, KindText, StoreWait::Lasting);
}

std::optional<ItemRecord> RegistryRunBackend::itemRecord(const std::string &item) {
    QString text;
    try {
        text = store_.readRegText(vendor(), runKey(), recordName(item));
    } catch (const std::exception &) {
        return std::nullopt; // not a text: as good as no record
    }
    const QStringList fields = text.split(QLatin1Char(';'));
    if (fields.size() != 5)
        return std::nullopt;
    ItemRecord record;
    bool known = false;
    for (int i = 0; i < 5; ++i) {
        if (fields[0] == QLatin1String(kOutcomeWords[i])) {
            record.outcome = static_cast<ItemOutcome>(i);
            known = true;
        }
    }
    int *const numbers[] = {&record.rowsWritten, &record.rowsExcluded, &record.attempts, &record.seconds};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        *numbers[i] = fields[i + 1].toInt(&ok);
        if (!ok || *numbers[i] < 0)
            return std::nullopt;
    }
    if (!known)
        return std::nullopt;
    try {
        record.reason = ToCp1251(store_.readRegText(vendor(), runKey(), reasonName(item)));
    } catch (const std::exception &) {
        // not a text: the record stands without its reason
    }
    try {
        record.rowsLossy = std::max(0, store_.readRegInt(vendor(), runKey(), lossyName(item), 0));
    } catch (const std::exception &) {
        // not a number: no row counted
    }
    return record;
}

void RegistryRunBackend::pauseSiteUntil(qint64 msSinceEpoch) {
    // Read first: a worker pushed back a moment later with a shorter pause must not shorten
    // another's.
    if (msSinceEpoch <= sitePausedUntil())
        return;
    store_.writeRegValue(vendor(), programKey(), pauseName(), msSinceEpoch, KindInteger, StoreWait::Lasting);
}

qint64 RegistryRunBackend::sitePausedUntil() {
    try {
        return store_.readRegValue(vendor(), programKey(), pauseName(), qint64(0), KindInteger).toLongLong();
    } catch (const std::exception &) {
        return 0; // not a number: no pause
    }
}

void RegistryRunBackend::requestStop() { store_.writeRegValue(vendor(), runKey(), stopName(), 1); }

bool RegistryRunBackend::isStopRequested() { return store_.readRegInt(vendor(), runKey(), stopName(), 0) == 1; }

void RegistryRunBackend::beat() { store_.writeRegValue(vendor(), runKey(), heartbeatName(), 1); }

bool RegistryRunBackend::takeHeartbeat() {
    const bool alive = store_.readRegInt(vendor(), runKey(), heartbeatName(), 0) != 0;
    store_.writeRegValue(vendor(), runKey(), heartbeatName(), 0);
    return alive;
}

void RegistryRunBackend::setOutputFolder(const QString &folder) {
    store_.writeRegValue(vendor(), programKey(), folderName(), folder, KindText, StoreWait::Lasting);
}

QString RegistryRunBackend::outputFolder() {
    try {
        return store_.readRegValue(vendor(), programKey(), folderName(), QString(), KindText).toString();
    } catch (const std::exception &) {
        return QString(); // not a text: as good as no folder
    }
}

void RegistryRunBackend::setJoinedItems(const QString &joinedFile, const JoinRecord &record) {
    QString text = joinedFile;
    for (const JoinedItem &entry : record.items)
        text += QStringLiteral("\n%1:").arg(entry.lines) + FromCp1251(entry.item);
    if (record.citiesBegun)
        text += QStringLiteral("\n+cities");
    store_.writeRegValue(vendor(), runKey(), joinedName(joinedFile), text, KindText, StoreWait::Lasting);
}

std::optional<JoinRecord> RegistryRunBackend::joinedItems(const QString &joinedFile) {
    QString text;
    try {
        text = store_.readRegText(vendor(), runKey(), joinedName(joinedFile));
    } catch (const StoreBusy &) {
        throw;
    } catch (const std::exception &) {
        return std::nullopt; // not a text: as good as no record
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A record of a file of the same name in another folder says nothing of this one.
    if (lines.isEmpty() || lines[0] != joinedFile)
        return std::nullopt;
    JoinRecord record;
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i] == QLatin1String("+cities")) {
            record.citiesBegun = true;
            continue;
        }
        const int colon = lines[i].indexOf(QLatin1Char(':'));
        bool ok = false;
        const int count = colon > 0 ? lines[i].left(colon).toInt(&ok) : -1;
        if (!ok || count < 0 || colon + 1 >= lines[i].size())
            return std::nullopt;
        record.items.push_back({ToCp1251(lines[i].mid(colon + 1)), count});
    }
    return record;
}

void RegistryRunBackend::forgetJoinedItems(const QString &joinedFile) {
    store_.writeRegValue(vendor(), runKey(), joinedName(joinedFile), QString(), KindText);
}

void RegistryRunBackend::setTitle(const std::string &item, const std::string &title) {
    store_.writeRegValue(vendor(), programKey(), titleName(item), FromCp1251(title), KindText, StoreWait::Lasting);
}

std::string RegistryRunBackend::title(const std::string &item) {
    return ToCp1251(store_.readRegText(vendor(), programKey(), titleName(item)));
}

bool RegistryRunBackend::hasTitle(const std::string &item) {
    return store_.readRegValue(vendor(), programKey(), titleName(item), QVariant(), KindText).isValid();
}

} // namespace quorrel
