/*
 * Turns the lists the main copy built and the records workers left in the store into report rows,
 * then into the CSV text, a totals line and a shortfall note. BuildRunReport lays down list rows
 * first, then item rows, counting as it goes. AddRefusedRows, AddStageRow and MarkNotJoined then
 * extend or amend that report, and each keeps itemsNotComplete or stagesNotComplete in step,
 * because ReportComplete reads only those counts and incompleteLists. Rows are later recognised by
 * comparing their kind and outcome with these same Cp1251 texts, so a row must be built from the
 * same constants.
 */
#include "run/RunReport.h"

#include "run/WorkList.h"
#include "store/RunProtocol.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"

#include <exception>

namespace quorrel {

namespace {

// Column order must match the field order written in ReportText; a host column follows only when
// the report has withHosts.
const char *const kHeader[] = {"Идентификатор", "Вид",     "Название", "Строк записано", "Строк исключено",
                               "Результат",     "Попыток", "Секунд",   "причина"};

// NothingListed, MarkNotJoined and ReportShortfallNote find rows by comparing outcomes against
// these words after Cp1251, so every outcome is set from them.
const char kComplete[] = "полностью";
const char kCut[] = "не полностью";
const char kFailed[] = "ошибка";
const char kRefused[] = "отклонен";
const char kNotHarvested[] = "не собран";

// A list row keeps title empty and rowsExcluded unset: ReportText writes that as an empty field,
// and MarkNotJoined uses it to skip non-item rows.
ReportRow listRow(const ListRecord &list) {
    ReportRow row;
    row.identifier = list.address;
    row.kind = Cp1251(list.albums ? "список альбомов" : "список обсуждений");
    row.rowsWritten = list.items;
    row.attempts = list.attempts;
    row.seconds = list.seconds;
    row.complete = list.outcome == ItemOutcome::Complete;
    if (!row.complete)
        row.reason = list.reason;
    // A failed list that listed nothing gets kFailed; a failed list with some items, or a cut one,
    // gets kCut. For example, Failed with items 12 gives kCut.
    if (row.complete)
        row.outcome = Cp1251(kComplete);
    else if (list.outcome == ItemOutcome::Failed && list.items == 0)
        row.outcome = Cp1251(kFailed);
    else
        row.outcome = Cp1251(kCut);
    return row;
}

} // namespace

ReportRow ItemReportRow(const std::string &item, RunProtocol &protocol, const std::string &notReachedReason) {
    ReportRow row;
    row.identifier = item;
    // The kind comes from the identifier's prefix: one starting with "album" is an album, anything
    // else a topic.
    row.kind = Cp1251(item.rfind("album", 0) == 0 ? "альбом" : "обсуждение");
    std::optional<ItemRecord> record;
    bool done = false;
    // All store reads share one try block: a throw after the title leaves record empty and done
    // false, so the item falls through to kNotHarvested.
    try {
        row.title = protocol.title(item);
        record = protocol.itemRecord(item);
        done = protocol.isDone(item);
        if (protocol.backend().claimsItems())
            row.host = ToCp1251(protocol.backend().itemHost(item));
    } catch (const std::exception &) {
        // A store that cannot be read now: the item is reported as not known to be harvested.
    }
    // Every item row gets rowsExcluded set, unlike a list row, which is how MarkNotJoined tells
    // items apart; saved() replaces it with the record's count.
    row.rowsExcluded = 0;
    if (record) {
        row.attempts = record->attempts;
        row.seconds = record->seconds;
    }
    // Only outcomes that left a saved file copy the record's row counts; failed, refused and
    // unharvested items keep rowsWritten 0 and add nothing to the report's total.
    const auto saved = [&](const char *word) {
        row.outcome = Cp1251(word);
        if (record) {
            row.rowsWritten = record->rowsWritten;
            row.rowsExcluded = record->rowsExcluded;
        }
    };
    // The done mark has the last word on the file: a record of a saved harvest whose item is
    // pending again (a retry under way when its worker went) counts as never harvested. A mark
    // without a record says nothing of rows read and saved (workers write the record first).
    const ItemOutcome outcome = record ? record->outcome : ItemOutcome::Stopped;
    // Without a record the outcome is Stopped, so a done mark alone ends in kNotHarvested. A
    // record of Complete or Cut without the done mark does too.
    if (done && record && outcome == ItemOutcome::Complete)
        saved(kComplete);
    else if (done && outcome == ItemOutcome::Cut)
        saved(kCut);
    else if (outcome == ItemOutcome::Failed)
        row.outcome = Cp1251(kFailed);
    else if (outcome == ItemOutcome::Refused)
        row.outcome = Cp1251(kRefused);
    else
        row.outcome = Cp1251(kNotHarvested);
    // Completeness follows only from the outcome word, so kCut is never complete.
    row.complete = row.outcome == Cp1251(kComplete);
    if (!row.complete) {
        // The reason is chosen in this order: the record's own reason, a saved record lacking its
        // done mark, a done mark lacking a record, no record at all, and a record otherwise
        // stopped. notReachedReason replaces the default text only in the last two.
        if (record && !record->reason.empty())
            row.reason = record->reason;
        else if (outcome == ItemOutcome::Complete || outcome == ItemOutcome::Cut)
            row.reason = Cp1251("поток завершился, не отметив элемент собранным");
        else if (!record && done)
            row.reason = Cp1251("элемент отмечен собранным, но итог его сбора не записан");
        else if (!record)
            row.reason = notReachedReason.empty() ? Cp1251("ни один поток не взялся за элемент") : notReachedReason;
        else
            row.reason = notReachedReason.empty() ? Cp1251("сбор остановлен") : notReachedReason;
    }
    // Said of a saved file without making it less than complete.
    if (record && record->rowsLossy > 0 && (row.outcome == Cp1251(kComplete) || row.outcome == Cp1251(kCut))) {
        const std::string lossy = Cp1251("строк с символами вне Windows-1251 (записаны как «?»): ") +
                                  std::to_string(record->rowsLossy);
        row.reason = row.reason.empty() ? lossy : row.reason + "; " + lossy;
    }
    return row;
}

RunReport BuildRunReport(const std::vector<ListRecord> &lists, const std::vector<std::string> &items,
                         RunProtocol &protocol, const std::string &notReachedReason) {
    RunReport report;
    // This matches ItemReportRow, which fills host only when the backend claims items.
    report.withHosts = protocol.backend().claimsItems();
    for (const ListRecord &list : lists) {
        report.rows.push_back(listRow(list));
        // incompleteLists gets one entry per incomplete list, in list order.
        if (!report.rows.back().complete)
            report.incompleteLists.push_back(list.albums);
    }
    for (const std::string &item : items) {
        // Empty identifiers are neither reported nor counted in items.
        if (item.empty())
            continue;
        report.rows.push_back(ItemReportRow(item, protocol, notReachedReason));
        const ReportRow &row = report.rows.back();
        ++report.items;
        // The total sums item rows only; a list row's rowsWritten counts listed items and is left
        // out.
        report.rowsWritten += row.rowsWritten;
        if (!row.complete)
            ++report.itemsNotComplete;
    }
    return report;
}

// Any item, including refused rows added later, means something was listed. Any list row that is
// not kFailed, or that has rowsWritten above 0, also counts as listed. With no list rows at all
// the result is false.
bool NothingListed(const RunReport &report) {
    if (report.items > 0)
        return false;
    int lists = 0;
    for (const ReportRow &row : report.rows) {
        if (row.kind != Cp1251("список альбомов") && row.kind != Cp1251("список обсуждений"))
            continue;
        if (row.outcome != Cp1251(kFailed) || row.rowsWritten > 0)
            return false;
        ++lists;
    }
    return lists > 0;
}

bool ReportComplete(const RunReport &report) {
    return report.itemsNotComplete == 0 && report.incompleteLists.empty() && report.stagesNotComplete == 0;
}

// Refused rows have no title, attempts or seconds. MarkNotJoined never changes them, because their
// outcome is kRefused.
void AddRefusedRows(RunReport &report, const std::vector<RefusedEntry> &refused) {
    for (const RefusedEntry &entry : refused) {
        ReportRow row;
        row.identifier = entry.entry;
        row.kind = Cp1251(entry.albums ? "альбом" : "обсуждение");
        row.outcome = Cp1251(kRefused);
        row.rowsExcluded = 0;
        row.reason = entry.reason;
        row.complete = false;
        report.rows.push_back(std::move(row));
        ++report.items;
        ++report.itemsNotComplete;
    }
}

// Any stage other than Join or Cities is labelled as the unique lists. complete takes precedence
// over failed, and failed over cut; attempts is always 1.
void AddStageRow(RunReport &report, Stage stage, const std::string &fileName, int rowsWritten, bool complete,
                 bool failed, const std::string &reason) {
    ReportRow row;
    row.identifier = fileName;
    row.kind = Cp1251(stage == Stage::Join     ? "объединение"
                      : stage == Stage::Cities ? "города"
                                               : "список комментаторов");
    row.rowsWritten = rowsWritten;
    row.attempts = 1;
    row.complete = complete;
    row.outcome = Cp1251(complete ? kComplete : failed ? kFailed : kCut);
    if (!complete)
        row.reason = reason;
    report.rows.push_back(std::move(row));
    if (!complete)
        ++report.stagesNotComplete;
}

// A row changes only if it is a work item of either kind, its identifier contains kind, it has
// rowsExcluded, and its outcome is kComplete or kCut. itemsNotComplete rises only for rows that
// were complete, so a row already cut is not counted twice.
void MarkNotJoined(RunReport &report, std::string_view kind, const std::string &joinedName) {
    const std::string complete = Cp1251(kComplete);
    const std::string cut = Cp1251(kCut);
    const std::string note = Cp1251("строки не вошли в файл ") + joinedName +
                             Cp1251(" (он не записан) и остались в файле элемента");
    for (ReportRow &row : report.rows) {
        const bool item = IsWorkItem(row.identifier, true) || IsWorkItem(row.identifier, false);
        if (!item || row.identifier.find(kind) == std::string::npos || row.rowsExcluded == std::nullopt)
            continue;
        if (row.outcome != complete && row.outcome != cut)
            continue;
        if (row.complete)
            ++report.itemsNotComplete;
        row.complete = false;
        row.outcome = cut;
        row.reason = row.reason.empty() ? note : row.reason + "; " + note;
    }
}

// Header fields are each followed by ";" and every line ends in CR LF; quoting of row fields is
// left to AppendCsvField.
std::string ReportText(const RunReport &report) {
    std::string text;
    for (const char *title : kHeader)
        text += Cp1251(title) + ";";
    if (report.withHosts)
        text += Cp1251("Узел") + ";";
    text += "\r\n";
    for (const ReportRow &row : report.rows) {
        AppendCsvField(text, row.identifier);
        AppendCsvField(text, row.kind);
        AppendCsvField(text, row.title);
        AppendCsvField(text, row.rowsWritten);
        // An unset rowsExcluded, as on a list row, is written as an empty field rather than 0.
        if (row.rowsExcluded)
            AppendCsvField(text, *row.rowsExcluded);
        else
            AppendCsvField(text, std::string_view());
        AppendCsvField(text, row.outcome);
        AppendCsvField(text, row.attempts);
        AppendCsvField(text, row.seconds);
        AppendCsvField(text, row.reason);
        if (report.withHosts)
            AppendCsvField(text, row.host);
        text += "\r\n";
    }
    return text;
}

// Counts items only; refused rows are included because AddRefusedRows counts them as items.
std::string ReportTotalsLine(const RunReport &report) {
    return Cp1251("Итого: элементов ") + std::to_string(report.items) + Cp1251(", строк записано ") +
           std::to_string(report.rowsWritten) + Cp1251(", не собрано полностью ") +
           std::to_string(report.itemsNotComplete);
}

// Lines come in this order: incomplete lists, then incomplete stages, then the item count, then
// the report file. add puts CR LF between lines only, never at the end.
std::string ReportShortfallNote(const RunReport &report, const QString &reportFile) {
    std::string note;
    const auto add = [&note](const std::string &line) { note += (note.empty() ? "" : "\r\n") + line; };
    for (const ReportRow &row : report.rows) {
        const bool albums = row.kind == Cp1251("список альбомов");
        if (row.complete || (!albums && row.kind != Cp1251("список обсуждений")))
            continue;
        // A list that failed before anything was listed has nothing to offer but its reason.
        if (row.outcome == Cp1251(kFailed))
            add(Cp1251(albums ? "Список альбомов сообщества не получен: "
                              : "Список обсуждений сообщества не получен: ") +
                row.reason);
        else
            add(Cp1251(albums ? "Список альбомов сообщества получен не полностью: собраны только найденные альбомы."
                              : "Список обсуждений сообщества получен не полностью: собраны только найденные "
                                "обсуждения."));
    }
    // Stage rows are recognised by the three kind texts AddStageRow writes.
    for (const ReportRow &row : report.rows)
        if (!row.complete && (row.kind == Cp1251("объединение") || row.kind == Cp1251("города") ||
                              row.kind == Cp1251("список комментаторов")))
            add(row.kind + " " + row.identifier + ": " + row.outcome + ": " + row.reason);
    if (report.itemsNotComplete > 0)
        add(Cp1251("Собрано не все: ") + std::to_string(report.itemsNotComplete) + Cp1251(" из ") +
            std::to_string(report.items) + Cp1251(" элементов собраны не полностью или не собраны."));
    // The report file is named only after some shortfall line, so a complete report gives an empty
    // note.
    if (!note.empty() && !reportFile.isEmpty())
        add(Cp1251("Подробности в отчете: ") + ToCp1251(reportFile));
    return note;
}

} // namespace quorrel
