#pragma once

// The run's report, written by the main copy at completion beside the joined files: one row for
// each community list it built, then one per work item in work-list order, saying what became
// of it. Same format as the comment files: every field quoted and followed by ";", CR LF, a
// header line; the text is made in Windows-1251 and the file takes the run's encoding. The last
// column says why an outcome is not complete.

#include "run/RunState.h"
#include "run/WorkList.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

class RunProtocol;

struct ReportRow {
    std::string identifier;
    std::string kind;  // Windows-1251, like every text here
    std::string title; // empty for a list
    int rowsWritten = 0;
    std::optional<int> rowsExcluded; // none for a list
    std::string outcome;
    int attempts = 0;
    int seconds = 0;
    std::string reason{}; // why the outcome is not complete; empty when it is
    bool complete = true;
    std::string host{}; // the worker host that harvested the item, on a shared store
};

struct RunReport {
    std::vector<ReportRow> rows;       // lists first, then items
    int items = 0;                     // work items
    int rowsWritten = 0;               // over every item
    int itemsNotComplete = 0;          // items not harvested whole: cut, failed, refused, never harvested
    std::vector<bool> incompleteLists; // per list built that is not complete: true for albums
    int stagesNotComplete = 0;         // rows of the end of the run (joins, cities, lists) not complete
    bool withHosts = false;            // a run on a shared store: a last column names each item's host
};

// Whether the run had nothing to collect: every community list it built failed before listing
// anything, and no item was given by identifier.
bool NothingListed(const RunReport &report);

// Whether the run got everything: every list, every item and every stage complete.
bool ReportComplete(const RunReport &report);

// A row for each entry of the memos the run refused ("отклонен", with why), counted as items
// not complete.
void AddRefusedRows(RunReport &report, const std::vector<RefusedEntry> &refused);

// The stages at the end of the run: joining the item files, the city pass, the unique lists.
enum class Stage { Join, Cities, Uniques };

// A row for a stage's file (its name, not its path): "полностью" when complete, "ошибка" when
// failed (nothing written), else "не полностью"; the reason says why it is not complete.
void AddStageRow(RunReport &report, Stage stage, const std::string &fileName, int rowsWritten, bool complete,
                 bool failed, const std::string &reason);

// The items whose files did not reach the joined file of their kind ("album" or "topic" in the
// item): each harvested one is no longer complete, its reason saying where its rows are.
void MarkNotJoined(RunReport &report, std::string_view kind, const std::string &joinedName);

// The report of the run from the lists built and the records the workers left in the store.
// An item whose record is missing, says it was stopped, or whose file never reached the done
// mark counts as never harvested. A record that cannot be read counts as none. notReached: why
// an item nobody began was not (a run without workers, a run the site stopped); empty: no
// worker took it.
RunReport BuildRunReport(const std::vector<ListRecord> &lists, const std::vector<std::string> &items,
                         RunProtocol &protocol, const std::string &notReached = {});

// The row of one work item, as the report gives it.
ReportRow ItemReportRow(const std::string &item, RunProtocol &protocol, const std::string &notReached = {});

// The whole file: header and rows, each line followed by CR LF.
std::string ReportText(const RunReport &report);

// "Итого: элементов N, строк записано R, не собрано полностью K".
std::string ReportTotalsLine(const RunReport &report);

// What is not complete, line by line with CR LF between, naming the report file unless it is
// empty (not written); empty when the lists, every item and every stage are complete.
std::string ReportShortfallNote(const RunReport &report, const QString &reportFile);

} // namespace quorrel
