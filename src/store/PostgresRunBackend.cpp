/*
 * Keeps a run's shared state in PostgreSQL tables so that copies on several machines can work on
 * one run: the run row and its flags, items with their claims and leases, site pauses, titles,
 * joined-file records, output folders and machine beats. SQL goes through PostgresStore::run, or
 * inTransaction when a check and a write must happen as one step. Most methods work on the run
 * this object is bound to (runId_), which the constructor, bindRun, claimRun or resetRun set.
 * Writers go through boundRun and throw when no run is bound; readers give an empty answer
 * instead. A worker's item passes through claimItem and recordAttempt, then finishItem or
 * releaseItem, each checked against the holder and claim number; the main copy then takes finished
 * rows with undeliveredItems and markDelivered.
 */
#include "store/PostgresRunBackend.h"

#include "store/PostgresStore.h"
#include "store/RunOwner.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <QMetaType>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <utility>

namespace quorrel {

namespace {

// Indexed by the ItemOutcome value, so the entries must stay in the enum's order: Complete is 0
// and "complete", Stopped is 4 and "stopped".
const char *const kOutcomeWords[] = {"complete", "cut", "failed", "refused", "stopped"};

QString outcomeWord(ItemOutcome outcome) { return QLatin1String(kOutcomeWords[static_cast<int>(outcome)]); }

// A null QString would be bound as NULL; every text column here is NOT NULL.
QString text(const QString &value) { return value.isNull() ? QStringLiteral("") : value; }
// Texts the program keeps as Windows-1251 are stored as Unicode through FromCp1251.
QString text(const std::string &cp1251) { return text(FromCp1251(cp1251)); }
// Likewise a null QByteArray: an empty file or settings text is still there.
QByteArray bytes(const QByteArray &value) { return value.isNull() ? QByteArray("") : value; }

// The record columns as one SELECT list, read back by readRecord from the given column on.
constexpr char kRecordColumns[] = "outcome, rows_written, rows_excluded, attempts, seconds, reason, rows_lossy";

// Reads the seven columns in kRecordColumns' order, starting at `first`: 0 for a plain SELECT of
// them, 2 in claimItem, after the claim number and the outcome flag. A word that is not among the
// five leaves record.outcome as ItemRecord sets it.
ItemRecord readRecord(const QSqlQuery &query, int first) {
    ItemRecord record;
    const QString word = query.value(first).toString();
    for (int i = 0; i < 5; ++i) {
        if (word == QLatin1String(kOutcomeWords[i]))
            record.outcome = static_cast<ItemOutcome>(i);
    }
    record.rowsWritten = query.value(first + 1).toInt();
    record.rowsExcluded = query.value(first + 2).toInt();
    record.attempts = query.value(first + 3).toInt();
    record.seconds = query.value(first + 4).toInt();
    record.reason = ToCp1251(query.value(first + 5).toString());
    record.rowsLossy = query.value(first + 6).toInt();
    return record;
}

// The values for "outcome = ?, rows_written = ?, ... rows_lossy = ?", in kRecordColumns' order.
QVariantList recordValues(const ItemRecord &record) {
    // Seven values in the order of kRecordColumns and kSetRecordSql. The reason goes through
    // text(), so an empty reason is bound as '' rather than NULL.
    return {outcomeWord(record.outcome), record.rowsWritten, record.rowsExcluded, record.attempts, record.seconds,
            text(record.reason),         record.rowsLossy};
}

// Its seven placeholders take recordValues' seven values in the same order, so this list,
// kRecordColumns and recordValues must change together.
constexpr char kSetRecordSql[] = "outcome = ?, rows_written = ?, rows_excluded = ?, attempts = ?, seconds = ?,"
                                 " reason = ?, rows_lossy = ?";

// Appends second to a copy of first. The result's order must be that of the placeholders in the
// statement it is bound to.
QVariantList joined(QVariantList first, const QVariantList &second) {
    first.append(second);
    return first;
}

// The joined file's record as one text: a line "<lines>:<item>" per item in the file's order,
// then "+cities" once the city pass has begun.
QString joinText(const JoinRecord &record) {
    QStringList lines;
    for (const JoinedItem &entry : record.items)
        lines << QStringLiteral("%1:").arg(entry.lines) + FromCp1251(entry.item);
    if (record.citiesBegun)
        lines << QStringLiteral("+cities");
    // For items (120, "a") and (5, "b") with the city pass begun, the text is
    // "120:a\n5:b\n+cities"; an empty record gives the empty text.
    return lines.join(QLatin1Char('\n'));
}

// Reads back joinText's form. A single malformed line makes the whole record unreadable (nullopt)
// rather than partly read. Empty lines are skipped, so the empty text reads as a record with no
// items.
std::optional<JoinRecord> readJoinText(const QString &stored) {
    JoinRecord record;
    for (const QString &line : stored.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line == QLatin1String("+cities")) {
            record.citiesBegun = true;
            continue;
        }
        const int colon = line.indexOf(QLatin1Char(':'));
        bool ok = false;
        // The count must be a non-negative whole number before the first colon, and the item must
        // be at least one character. "12:abc" gives 12 and "abc"; ":abc", "12:", "x:abc" and
        // "-3:abc" all fail. Only the first colon splits, so "12:a:b" gives the item "a:b".
        const int count = colon > 0 ? line.left(colon).toInt(&ok) : -1;
        if (!ok || count < 0 || colon + 1 >= line.size())
            return std::nullopt;
        record.items.push_back({ToCp1251(line.mid(colon + 1)), count});
    }
    return record;
}

// The claim's item row while the claim is held: same holder and claim number, still claimed, and
// its run not ended. Used with the run, item, holder and claim number bound in that order.
constexpr char kClaimHeldSql[] =
    "SELECT i.item FROM quorrel_item i JOIN quorrel_run r ON r.id = i.run"
    " WHERE i.run = ? AND i.item = ? AND i.holder = ? AND i.claim_number = ? AND i.state = 'claimed'"
    " AND NOT r.ended FOR UPDATE OF i";

} // namespace

// With a home given, binds to that home's newest run by serial, ended or not. With no home, or a
// home with no run yet, nothing is bound until bindRun, claimRun or resetRun.
PostgresRunBackend::PostgresRunBackend(PostgresStore &store, Options options)
    : store_(store), options_(std::move(options)) {
    if (options_.home.isEmpty())
        return;
    QSqlQuery latest = store_.run(
        QStringLiteral("SELECT id FROM quorrel_run WHERE home = ? ORDER BY serial DESC LIMIT 1"), {options_.home},
        QStringLiteral("прочитать последний запуск"));
    if (latest.next()) {
        runId_ = latest.value(0).toString();
        runHome_ = options_.home;
    }
}

// Every write to run-scoped rows passes through here, so a copy bound to no run fails with an
// Error naming the store's address rather than writing rows under an empty run id.
const QString &PostgresRunBackend::boundRun() const {
    if (runId_.isEmpty())
        throw Error(ToCp1251(QStringLiteral("Общее хранилище %1: эта копия не связана ни с одним запуском, "
                                            "записывать некуда.")
                                 .arg(store_.address().display())));
    return runId_;
}

// The configured home comes first. A copy without one uses the home that bindRun read for its run,
// or the empty text when none was read.
QString PostgresRunBackend::home() const { return options_.home.isEmpty() ? runHome_ : options_.home; }

// An empty id unbinds. An id with no row stays bound, but its home is left empty.
void PostgresRunBackend::bindRun(const QString &runId) {
    runId_ = runId;
    runHome_.clear();
    if (runId_.isEmpty())
        return;
    QSqlQuery run = store_.run(QStringLiteral("SELECT home FROM quorrel_run WHERE id = ?"), {runId_},
                               QStringLiteral("прочитать запуск"));
    if (run.next())
        runHome_ = run.value(0).toString();
}

// Starts a new run for this home unless the home's newest run is still going. In that case it
// returns that run's description and leaves this object's binding as it was. It returns nothing
// once the new row is in and bound.
std::optional<RunDescription> PostgresRunBackend::claimRun(const RunIdentity &run, const RunDescription &description) {
    const QString what = QStringLiteral("начать новый сбор");
    const QString home = text(options_.home);
    std::optional<RunDescription> other;
    QString left;
    store_.inTransaction(what, [&] {
        // The home's row is the lock: two main copies of one home claim in turn, and the later
        // finds the earlier's run; main copies of other homes are not held up.
        store_.run(QStringLiteral("INSERT INTO quorrel_home (home) VALUES (?) ON CONFLICT (home) DO NOTHING"), {home},
                   what);
        // FOR UPDATE holds the home's row until the transaction ends, so for one home the check
        // below and the insert after it act as one step.
        store_.run(QStringLiteral("SELECT home FROM quorrel_home WHERE home = ? FOR UPDATE"), {home}, what);
        QSqlQuery latest = store_.run(QStringLiteral("SELECT id, owner, ended, community, folder, started_ms"
                                                     " FROM quorrel_run WHERE home = ? ORDER BY serial DESC LIMIT 1"),
                                      {home}, what);
        // The newest run counts as still going only when it has not ended and RunOwnerStillRuns
        // finds its owner. An ended run, or one whose owner is gone, lets this copy start a fresh
        // run.
        if (latest.next() && !latest.value(2).toBool() &&
            RunOwnerStillRuns({latest.value(0).toString(), latest.value(1).toString()})) {
            other = RunDescription{ToCp1251(latest.value(3).toString()), latest.value(4).toString(),
                                   latest.value(5).toLongLong()};
            return;
        }
        // A start given up before it marked anything left no records: the run before it did.
        QSqlQuery withItems = store_.run(
            QStringLiteral(
                "SELECT r.id FROM quorrel_run r WHERE r.home = ?"
                " AND EXISTS (SELECT 1 FROM quorrel_item i WHERE i.run = r.id) ORDER BY r.serial DESC LIMIT 1"),
            {home}, what);
        // When no run of this home has items, `left` stays empty. leftRunId_ then holds that empty
        // id, so leftItemRecord finds nothing rather than reading the new run.
        if (withItems.next())
            left = withItems.value(0).toString();
        // Inserted while the home's row is locked, so a main copy waiting on that lock reads this
        // run as the newest.
        store_.run(
            QStringLiteral("INSERT INTO quorrel_run (id, home, owner, lease_seconds, community, folder, started_ms)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {run.id, home, text(run.owner), options_.leaseSeconds, text(description.community),
             text(description.folder), description.startedMs},
            what);
    });
    // Bound only after the transaction has returned. If inTransaction throws, this is not reached
    // and the old binding stays.
    if (!other) {
        runId_ = run.id;
        runHome_ = options_.home;
        leftRunId_ = left;
    }
    return other;
}

// Reads how an item ended in the run that the claimed one follows. Before claimRun, or after
// resetRun, leftRunId_ is unset and the bound run is read.
std::optional<ItemRecord> PostgresRunBackend::leftItemRecord(const std::string &item) {
    return recordIn(leftRunId_.value_or(runId_), item);
}

// Any call other than the one after claimRun with the same id inserts a new run row, leaving
// community, folder and start for describeRun. It also drops leftRunId_, so leftItemRecord then
// reads the new run. With no id given, a fresh UUID names the run.
void PostgresRunBackend::resetRun(const RunIdentity &run) {
    // The run this copy claimed is a new row already.
    if (!run.id.isEmpty() && run.id == runId_ && leftRunId_)
        return;
    const QString id = run.id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : run.id;
    store_.run(QStringLiteral("INSERT INTO quorrel_run (id, home, owner, lease_seconds) VALUES (?, ?, ?, ?)"),
               {id, text(options_.home), text(run.owner), options_.leaseSeconds}, QStringLiteral("начать запуск"));
    runId_ = id;
    runHome_ = options_.home;
    leftRunId_.reset();
}

// The bound run's id and owner as the table holds them. An empty identity when nothing is bound or
// the run's row is gone.
RunIdentity PostgresRunBackend::currentRun() {
    if (runId_.isEmpty())
        return {};
    QSqlQuery query = store_.run(QStringLiteral("SELECT id, owner FROM quorrel_run WHERE id = ?"), {runId_},
                                 QStringLiteral("прочитать запуск"));
    if (!query.next())
        return {};
    return {query.value(0).toString(), query.value(1).toString()};
}

void PostgresRunBackend::describeRun(const RunDescription &run) {
    store_.run(QStringLiteral("UPDATE quorrel_run SET community = ?, folder = ?, started_ms = ? WHERE id = ?"),
               {text(run.community), text(run.folder), run.startedMs, boundRun()},
               QStringLiteral("записать описание запуска"));
}

// A default RunDescription when nothing is bound or the run has no row.
RunDescription PostgresRunBackend::runDescription() {
    RunDescription run;
    if (runId_.isEmpty())
        return run;
    QSqlQuery query = store_.run(QStringLiteral("SELECT community, folder, started_ms FROM quorrel_run WHERE id = ?"),
                                 {runId_}, QStringLiteral("прочитать описание запуска"));
    if (query.next()) {
        run.community = ToCp1251(query.value(0).toString());
        run.folder = query.value(1).toString();
        run.startedMs = query.value(2).toLongLong();
    }
    return run;
}

// Runs a one-parameter statement on the bound run, throwing when nothing is bound.
void PostgresRunBackend::setRunFlag(const char *sql, const QString &what) {
    store_.run(QString::fromLatin1(sql), {boundRun()}, what);
}

// The first column of a one-parameter SELECT. False when nothing is bound, when the run has no
// row, or when the value is false or NULL.
bool PostgresRunBackend::runFlag(const char *sql) {
    if (runId_.isEmpty())
        return false;
    QSqlQuery query = store_.run(QString::fromLatin1(sql), {runId_}, QStringLiteral("прочитать состояние запуска"));
    return query.next() && query.value(0).toBool();
}

void PostgresRunBackend::endRun() {
    setRunFlag("UPDATE quorrel_run SET ended = true WHERE id = ?", QStringLiteral("завершить запуск"));
}

bool PostgresRunBackend::isRunEnded() { return runFlag("SELECT ended FROM quorrel_run WHERE id = ?"); }

void PostgresRunBackend::openGate() {
    // Written at every tick of the main copy's monitor: it also tells the other machines that the
    // main copy is still there.
    setRunFlag("UPDATE quorrel_run SET gate_open = true, main_seen = now() WHERE id = ?",
               QStringLiteral("открыть запуск копиям"));
}

std::optional<bool> PostgresRunBackend::isRunOwnerAlive() {
    // The main copy runs on another machine: its process cannot be asked, its monitor's ticks can.
    if (runId_.isEmpty())
        return std::nullopt;
    // A run whose main copy has never ticked (main_seen NULL) counts as alive. Otherwise it needs
    // a tick within the last kMainGoneSeconds by the server's clock. nullopt when nothing is bound
    // or the run has no row.
    QSqlQuery query = store_.run(
        QStringLiteral("SELECT main_seen IS NULL OR main_seen > now() - make_interval(secs => ?)"
                       " FROM quorrel_run WHERE id = ?"),
        {kMainGoneSeconds, runId_}, QStringLiteral("прочитать запуск"));
    return query.next() ? std::optional<bool>(query.value(0).toBool()) : std::nullopt;
}

bool PostgresRunBackend::isGateOpen() { return runFlag("SELECT gate_open FROM quorrel_run WHERE id = ?"); }

void PostgresRunBackend::requestStop() {
    setRunFlag("UPDATE quorrel_run SET stop_requested = true WHERE id = ?",
               QStringLiteral("записать запрос остановки"));
}

bool PostgresRunBackend::isStopRequested() { return runFlag("SELECT stop_requested FROM quorrel_run WHERE id = ?"); }

// Marking again clears the holder, the lease and any rows still waiting for delivery, and resets
// delivered. It leaves the outcome, the ordinal and claim_number as they were.
void PostgresRunBackend::markPending(const std::string &item) {
    // A mark again keeps the item's place and its claim number: an answer to an earlier claim
    // stays refused.
    store_.run(QStringLiteral("INSERT INTO quorrel_item (run, item, state) VALUES (?, ?, 'pending')"
                              " ON CONFLICT (run, item) DO UPDATE SET state = 'pending', holder = '',"
                              " lease_until = NULL, file_rows = NULL, delivered = false"),
               {boundRun(), text(item)}, QStringLiteral("отметить элемент"));
}

// Done and delivered at once, so undeliveredItems skips the item and markState reports Done.
void PostgresRunBackend::markDone(const std::string &item) {
    store_.run(QStringLiteral("INSERT INTO quorrel_item (run, item, state, delivered) VALUES (?, ?, 'done', true)"
                              " ON CONFLICT (run, item) DO UPDATE SET state = 'done', holder = '',"
                              " lease_until = NULL, file_rows = NULL, delivered = true"),
               {boundRun(), text(item)}, QStringLiteral("отметить элемент"));
}

// Unmarked when nothing is bound, when there is no row or when the state is NULL. Any state other
// than 'failed' and 'done', such as 'pending' or 'claimed', is Pending.
MarkState PostgresRunBackend::markState(const std::string &item) {
    if (runId_.isEmpty())
        return MarkState::Unmarked;
    QSqlQuery query = store_.run(QStringLiteral("SELECT state, delivered FROM quorrel_item WHERE run = ? AND item = ?"),
                                 {runId_, text(item)}, QStringLiteral("прочитать отметку элемента"));
    if (!query.next() || query.value(0).isNull())
        return MarkState::Unmarked;
    const QString state = query.value(0).toString();
    // An item a worker finished without rows reads as Done here, the same as a delivered one.
    if (state == QLatin1String("failed"))
        return MarkState::Done;
    // Rows the main copy has not written to its folder yet leave the item pending for it.
    if (state == QLatin1String("done"))
        return query.value(1).toBool() ? MarkState::Done : MarkState::Pending;
    return MarkState::Pending;
}

// Upserts the seven record columns and leaves the item's state alone. The values are bound twice:
// first for the INSERT's seven placeholders after run and item, then for the SET clause. That
// makes 2 + 7 + 7 = 16 values.
void PostgresRunBackend::setItemRecord(const std::string &item, const ItemRecord &record) {
    store_.run(QStringLiteral("INSERT INTO quorrel_item (run, item, %1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                              " ON CONFLICT (run, item) DO UPDATE SET %2")
                   .arg(QLatin1String(kRecordColumns), QLatin1String(kSetRecordSql)),
               joined(joined({boundRun(), text(item)}, recordValues(record)), recordValues(record)),
               QStringLiteral("записать итог элемента"));
}

// Nothing for an item that is marked but has no outcome yet, since recordIn asks for a non-NULL
// outcome.
std::optional<ItemRecord> PostgresRunBackend::itemRecord(const std::string &item) { return recordIn(runId_, item); }

std::optional<ItemRecord> PostgresRunBackend::recordIn(const QString &run, const std::string &item) {
    if (run.isEmpty())
        return std::nullopt;
    QSqlQuery query = store_.run(QStringLiteral("SELECT %1 FROM quorrel_item WHERE run = ? AND item = ?"
                                                " AND outcome IS NOT NULL")
                                     .arg(QLatin1String(kRecordColumns)),
                                 {run, text(item)}, QStringLiteral("прочитать итог элемента"));
    if (!query.next())
        return std::nullopt;
    return readRecord(query, 0);
}

// One pause per run and host, in ms since the epoch. With 1000 stored, a call with 800 keeps 1000
// and a call with 1200 moves it to 1200.
void PostgresRunBackend::pauseSiteUntil(qint64 msSinceEpoch) {
    // In one statement: a copy pushed back a moment later with a shorter pause must not shorten
    // another's.
    store_.run(QStringLiteral("INSERT INTO quorrel_pause (run, host, until_ms) VALUES (?, ?, ?)"
                              " ON CONFLICT (run, host) DO UPDATE"
                              " SET until_ms = GREATEST(quorrel_pause.until_ms, excluded.until_ms)"),
               {boundRun(), text(options_.host), msSinceEpoch}, QStringLiteral("записать паузу сайта"));
}

// 0 (the epoch, long past) when nothing is bound or no pause was kept for this host.
qint64 PostgresRunBackend::sitePausedUntil() {
    if (runId_.isEmpty())
        return 0;
    QSqlQuery query = store_.run(QStringLiteral("SELECT until_ms FROM quorrel_pause WHERE run = ? AND host = ?"),
                                 {runId_, text(options_.host)}, QStringLiteral("прочитать паузу сайта"));
    return query.next() ? query.value(0).toLongLong() : 0;
}

// Marks the run alive for takeHeartbeat. For a copy with a holder name, it also renews every lease
// that copy holds by the run's lease_seconds from the server's now(). Both happen in one
// transaction. Throws when nothing is bound.
void PostgresRunBackend::beat() {
    const QString &run = boundRun();
    store_.inTransaction(QStringLiteral("записать признак жизни"), [&] {
        store_.run(QStringLiteral("UPDATE quorrel_run SET heartbeat = true WHERE id = ?"), {run},
                   QStringLiteral("записать признак жизни"));
        if (options_.holder.isEmpty())
            return;
        store_.run(
            QStringLiteral("UPDATE quorrel_item i SET lease_until = now() + make_interval(secs => r.lease_seconds)"
                           " FROM quorrel_run r WHERE r.id = i.run AND i.run = ? AND i.holder = ?"
                           " AND i.state = 'claimed'"),
            {run, options_.holder}, QStringLiteral("продлить захват элементов"));
    });
}

bool PostgresRunBackend::takeHeartbeat() {
    if (runId_.isEmpty())
        return false;
    // Read and cleared in one statement: a beat between a read and a clear would be lost.
    QSqlQuery query = store_.run(
        QStringLiteral("UPDATE quorrel_run r SET heartbeat = false"
                       " FROM (SELECT id, heartbeat FROM quorrel_run WHERE id = ? FOR UPDATE) old"
                       " WHERE r.id = old.id RETURNING old.heartbeat"),
        {runId_}, QStringLiteral("прочитать признак жизни"));
    // The subquery's row is read under its lock before the update, so RETURNING old.heartbeat
    // gives the value as it was. Any number of beats reads as true once, then false until the next
    // beat.
    return query.next() && query.value(0).toBool();
}

// Kept per home, not per run, so it carries over from one run of the home to the next. With no
// home known, the empty text is the key.
void PostgresRunBackend::setOutputFolder(const QString &folder) {
    store_.run(QStringLiteral("INSERT INTO quorrel_home (home, folder) VALUES (?, ?)"
                              " ON CONFLICT (home) DO UPDATE SET folder = excluded.folder"),
               {text(home()), text(folder)}, QStringLiteral("записать папку выгрузки"));
}

QString PostgresRunBackend::outputFolder() {
    QSqlQuery query = store_.run(QStringLiteral("SELECT folder FROM quorrel_home WHERE home = ?"), {text(home())},
                                 QStringLiteral("прочитать папку выгрузки"));
    return query.next() ? query.value(0).toString() : QString();
}

// One record per home and joined file, replaced whole at each write.
void PostgresRunBackend::setJoinedItems(const QString &joinedFile, const JoinRecord &record) {
    store_.run(QStringLiteral("INSERT INTO quorrel_joined (home, joined_file, record) VALUES (?, ?, ?)"
                              " ON CONFLICT (home, joined_file) DO UPDATE SET record = excluded.record"),
               {text(home()), text(joinedFile), text(joinText(record))},
               QStringLiteral("записать состав общего файла"));
}

// nullopt both when nothing is stored and when the stored text does not parse.
std::optional<JoinRecord> PostgresRunBackend::joinedItems(const QString &joinedFile) {
    QSqlQuery query = store_.run(QStringLiteral("SELECT record FROM quorrel_joined WHERE home = ? AND joined_file = ?"),
                                 {text(home()), text(joinedFile)}, QStringLiteral("прочитать состав общего файла"));
    if (!query.next())
        return std::nullopt;
    return readJoinText(query.value(0).toString());
}

void PostgresRunBackend::forgetJoinedItems(const QString &joinedFile) {
    store_.run(QStringLiteral("DELETE FROM quorrel_joined WHERE home = ? AND joined_file = ?"),
               {text(home()), text(joinedFile)}, QStringLiteral("удалить состав общего файла"));
}

void PostgresRunBackend::setTitle(const std::string &item, const std::string &title) {
    store_.run(QStringLiteral("INSERT INTO quorrel_title (run, item, title) VALUES (?, ?, ?)"
                              " ON CONFLICT (run, item) DO UPDATE SET title = excluded.title"),
               {boundRun(), text(item), text(title)}, QStringLiteral("записать название"));
}

// Empty both for an item with no title and for one whose title is empty; hasTitle tells the two
// apart.
std::string PostgresRunBackend::title(const std::string &item) {
    if (runId_.isEmpty())
        return {};
    QSqlQuery query = store_.run(QStringLiteral("SELECT title FROM quorrel_title WHERE run = ? AND item = ?"),
                                 {runId_, text(item)}, QStringLiteral("прочитать название"));
    return query.next() ? ToCp1251(query.value(0).toString()) : std::string();
}

bool PostgresRunBackend::hasTitle(const std::string &item) {
    if (runId_.isEmpty())
        return false;
    QSqlQuery query = store_.run(QStringLiteral("SELECT 1 FROM quorrel_title WHERE run = ? AND item = ?"),
                                 {runId_, text(item)}, QStringLiteral("прочитать название"));
    return query.next();
}

// bytes() stores empty settings as an empty value, not NULL.
void PostgresRunBackend::setRunSettings(const QByteArray &settings) {
    store_.run(QStringLiteral("UPDATE quorrel_run SET settings = ? WHERE id = ?"), {bytes(settings), boundRun()},
               QStringLiteral("записать настройки запуска"));
}

// Empty when nothing is bound or the row is gone; a NULL column also reads as empty.
QByteArray PostgresRunBackend::runSettings() {
    if (runId_.isEmpty())
        return {};
    QSqlQuery query = store_.run(QStringLiteral("SELECT settings FROM quorrel_run WHERE id = ?"), {runId_},
                                 QStringLiteral("прочитать настройки запуска"));
    return query.next() ? query.value(0).toByteArray() : QByteArray();
}

// Takes the first item by ordinal that is pending or whose lease has lapsed, and only while the
// run is open to copies: gate open, not ended, no stop asked. The claim number grows by one at
// each claim. With 3 stored, this claim gets 4, and a copy still holding claim 3 can no longer
// record, finish or release. Returns nothing when nothing is bound, when the run is closed or
// missing, or when no item is free.
std::optional<ItemClaim> PostgresRunBackend::claimItem(const QString &claimant) {
    // An empty claimant means this copy's own holder name.
    const QString holder = claimant.isEmpty() ? options_.holder : claimant;
    if (runId_.isEmpty())
        return std::nullopt;
    const QString what = QStringLiteral("взять элемент в работу");
    std::optional<ItemClaim> claim;
    store_.inTransaction(what, [&] {
        QSqlQuery run = store_.run(QStringLiteral("SELECT gate_open AND NOT ended AND NOT stop_requested"
                                                  " FROM quorrel_run WHERE id = ?"),
                                   {runId_}, what);
        if (!run.next() || !run.value(0).toBool())
            return;
        // SKIP LOCKED: copies claiming at once each take a different item instead of queuing.
        QSqlQuery next = store_.run(
            QStringLiteral("SELECT item FROM quorrel_item WHERE run = ?"
                           " AND (state = 'pending' OR (state = 'claimed' AND lease_until < now()))"
                           " ORDER BY ordinal LIMIT 1 FOR UPDATE SKIP LOCKED"),
            {runId_}, what);
        if (!next.next())
            return;
        const QString item = next.value(0).toString();
        // The lease ends by the server's clock: the machines' clocks differ.
        QSqlQuery taken = store_.run(
            QStringLiteral("UPDATE quorrel_item i SET state = 'claimed', holder = ?, claim_number = i.claim_number + 1,"
                           " lease_until = now() + make_interval(secs => r.lease_seconds)"
                           " FROM quorrel_run r WHERE r.id = i.run AND i.run = ? AND i.item = ?"
                           " RETURNING i.claim_number, i.outcome IS NOT NULL, %1")
                .arg(QStringLiteral("i.outcome, i.rows_written, i.rows_excluded, i.attempts, i.seconds, i.reason,"
                                    " i.rows_lossy")),
            {text(holder), runId_, item}, what);
        if (!taken.next())
            return;
        ItemClaim held;
        held.item = ToCp1251(item);
        held.holder = holder;
        held.claimNumber = taken.value(0).toInt();
        // An earlier attempt's record comes back with the claim, read from column 2. An item never
        // attempted has no outcome, so it comes back without a record.
        if (taken.value(1).toBool())
            held.record = readRecord(taken, 2);
        claim = held;
    });
    return claim;
}

// Writes the record only while this claim still holds the item and the run has not ended. The
// values are the seven SET values, then run, item, holder and claim number. False means nothing
// was written: the run ended, or another claim took the item after the lease lapsed. A lapsed
// lease that nobody took still lets the write through.
bool PostgresRunBackend::recordAttempt(const ItemClaim &claim, const ItemRecord &record) {
    if (runId_.isEmpty())
        return false;
    QSqlQuery query = store_.run(
        QStringLiteral("UPDATE quorrel_item i SET %1 FROM quorrel_run r"
                       " WHERE r.id = i.run AND NOT r.ended AND i.run = ? AND i.item = ? AND i.holder = ?"
                       " AND i.claim_number = ? AND i.state = 'claimed'")
            .arg(QLatin1String(kSetRecordSql)),
        joined(recordValues(record), {runId_, text(claim.item), text(claim.holder), claim.claimNumber}),
        QStringLiteral("записать итог попытки"));
    return query.numRowsAffected() == 1;
}

// Stores the final record and clears the lease. With rows, the state is 'done', the bytes are kept
// and delivered is false, so undeliveredItems returns the item. Without rows, the state is
// 'failed' and file_rows is NULL. False when the claim is no longer held.
bool PostgresRunBackend::finishItem(const ItemClaim &claim, const ItemRecord &record,
                                    const std::optional<QByteArray> &rows, const QString &host) {
    if (runId_.isEmpty())
        return false;
    const QString what = QStringLiteral("сохранить результат элемента");
    bool finished = false;
    store_.inTransaction(what, [&] {
        // Locked first: the claim cannot pass to another worker between this check and the write.
        QSqlQuery held = store_.run(QString::fromLatin1(kClaimHeldSql),
                                    {runId_, text(claim.item), text(claim.holder), claim.claimNumber}, what);
        if (!held.next())
            return;
        // A typed null QByteArray variant binds SQL NULL. bytes() keeps empty rows as an empty
        // value, so an empty file is still returned by undeliveredItems.
        const QVariant fileRows = rows ? QVariant(bytes(*rows)) : QVariant(QMetaType(QMetaType::QByteArray));
        QSqlQuery write = store_.run(
            QStringLiteral("UPDATE quorrel_item SET %1, file_rows = ?, host = ?, state = ?, lease_until = NULL,"
                           " delivered = false WHERE run = ? AND item = ?")
                .arg(QLatin1String(kSetRecordSql)),
            joined(recordValues(record),
                   {fileRows, text(host), rows ? QStringLiteral("done") : QStringLiteral("failed"), runId_,
                    text(claim.item)}),
            what);
        finished = write.numRowsAffected() == 1;
    });
    return finished;
}

// Gives the item back as pending for any copy and leaves its record alone. Nothing changes when
// the claim no longer holds the item.
void PostgresRunBackend::releaseItem(const ItemClaim &claim) {
    if (runId_.isEmpty())
        return;
    store_.run(QStringLiteral("UPDATE quorrel_item SET state = 'pending', holder = '', lease_until = NULL"
                              " WHERE run = ? AND item = ? AND holder = ? AND claim_number = ? AND state = 'claimed'"),
               {runId_, text(claim.item), text(claim.holder), claim.claimNumber}, QStringLiteral("вернуть элемент"));
}

// Finished rows the main copy has not written yet, in ordinal order. Failed items carry no rows,
// so they are not listed.
std::vector<DeliveredItem> PostgresRunBackend::undeliveredItems() {
    std::vector<DeliveredItem> items;
    if (runId_.isEmpty())
        return items;
    QSqlQuery query = store_.run(QStringLiteral("SELECT item, file_rows FROM quorrel_item WHERE run = ?"
                                                " AND state = 'done' AND NOT delivered AND file_rows IS NOT NULL"
                                                " ORDER BY ordinal"),
                                 {runId_}, QStringLiteral("прочитать готовые элементы"));
    while (query.next())
        items.push_back({ToCp1251(query.value(0).toString()), query.value(1).toByteArray()});
    return items;
}

void PostgresRunBackend::markDelivered(const std::string &item) {
    // The rows are in the main copy's folder now; the server need not keep them.
    store_.run(QStringLiteral("UPDATE quorrel_item SET delivered = true, file_rows = NULL WHERE run = ? AND item = ?"),
               {boundRun(), text(item)}, QStringLiteral("отметить элемент записанным"));
}

// The machine that finishItem stored for the item. Empty when nothing is bound or the item has no
// row.
QString PostgresRunBackend::itemHost(const std::string &item) {
    if (runId_.isEmpty())
        return {};
    QSqlQuery query = store_.run(QStringLiteral("SELECT host FROM quorrel_item WHERE run = ? AND item = ?"),
                                 {runId_, text(item)}, QStringLiteral("прочитать машину элемента"));
    return query.next() ? query.value(0).toString() : QString();
}

// Claims whose lease has lapsed are not counted, even though their state is still 'claimed'.
// Throws when nothing is bound.
int PostgresRunBackend::heldItems() {
    QSqlQuery query = store_.run(QStringLiteral("SELECT count(*) FROM quorrel_item"
                                                " WHERE run = ? AND state = 'claimed' AND lease_until >= now()"),
                                 {boundRun()}, QStringLiteral("прочитать элементы в работе"));
    return query.next() ? query.value(0).toInt() : 0;
}

// One row per machine name, overwritten at each beat and stamped with the server's now().
void PostgresRunBackend::hostBeat(const HostBeat &beat) {
    store_.run(QStringLiteral("INSERT INTO quorrel_host (name, run, workers, problem, seen) VALUES (?, ?, ?, ?, now())"
                              " ON CONFLICT (name) DO UPDATE SET run = excluded.run, workers = excluded.workers,"
                              " problem = excluded.problem, seen = excluded.seen"),
               {text(beat.name), text(beat.runId), beat.workers, text(beat.problem)},
               QStringLiteral("записать признак жизни машины"));
}

// Machines whose last beat falls within the given seconds, ordered by name.
std::vector<HostBeat> PostgresRunBackend::liveHosts(int withinSeconds) {
    std::vector<HostBeat> hosts;
    QSqlQuery query = store_.run(QStringLiteral("SELECT name, run, workers, problem FROM quorrel_host"
                                                " WHERE seen >= now() - make_interval(secs => ?) ORDER BY name"),
                                 {withinSeconds}, QStringLiteral("прочитать список машин"));
    while (query.next())
        hosts.push_back(
            {query.value(0).toString(), query.value(1).toString(), query.value(2).toInt(), query.value(3).toString()});
    return hosts;
}

// Runs a worker could join: open to copies, main copy seen within kMainGoneSeconds, and at least
// one item pending or with a lapsed lease, oldest first by serial. Unlike in isRunOwnerAlive, a
// run whose main copy has never ticked is left out, because a comparison with a NULL main_seen is
// never true.
std::vector<OpenRun> PostgresRunBackend::openRuns() {
    std::vector<OpenRun> runs;
    QSqlQuery query = store_.run(
        QStringLiteral("SELECT r.id, r.community, r.started_ms FROM quorrel_run r"
                       " WHERE r.gate_open AND NOT r.ended AND NOT r.stop_requested"
                       " AND r.main_seen > now() - make_interval(secs => ?) AND EXISTS ("
                       "SELECT 1 FROM quorrel_item i WHERE i.run = r.id"
                       " AND (i.state = 'pending' OR (i.state = 'claimed' AND i.lease_until < now())))"
                       " ORDER BY r.serial"),
        {kMainGoneSeconds}, QStringLiteral("прочитать список запусков"));
    while (query.next())
        runs.push_back({query.value(0).toString(), ToCp1251(query.value(1).toString()), query.value(2).toLongLong()});
    return runs;
}

} // namespace quorrel
