/*
 * Checks whether the site still serves the markup the harvest reads, and writes one line for each
 * page and value to a SiteCheckOutput. run calls checkAll, which signs in, builds the album list
 * and then the topic list with checkList, harvests the first item of each into a temporary folder
 * with checkItem, and looks up commenters' cities with checkProfiles. Every missing value passes
 * through missing, which counts it in missing_, and that count chooses the summary line and the
 * status. Between steps the host's stop request is read, and a request turns the result into
 * kStopped.
 */
#include "console/SiteCheck.h"

#include "console/ConsoleRun.h"
#include "console/MessageLines.h"
#include "harvest/PageCheck.h"
#include "host/RunHost.h"
#include "host/RunMachinery.h"
#include "post/CityLookup.h"
#include "post/FileScan.h"
#include "site/PageRecognition.h"
#include "text/Cp1251.h"
#include "text/CsvLayout.h"
#include "text/StringUtil.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <iterator>
#include <vector>

namespace quorrel {

namespace {

// The columns the harvest fills from a comment's markup, and the marker each is cut with: what
// a user compares with the page's source when one comes out empty.
struct CheckedColumn {
    Column column;
    const char *name;   // UTF-8
    const char *marker; // as the harvest looks for it
    // Found when every row has it; else when any row does: the site shows some photos without
    // their picture, so one comment without it says nothing of the markup.
    bool everyRow;
};

// Photo alone is needed in only one row; every other album column must be filled in every row.
constexpr CheckedColumn kAlbumChecks[] = {
    {Column::Photo, "фотография", "\"><IMG src=\"", false},
    {Column::PhotoPage, "страница фотографии", "href=\"/photo-", true},
    {Column::Date, "дата", "<SPAN class=fl_l>", true},
    {Column::Text, "текст", "<DIV class=pv_commtext>", true},
    {Column::AuthorId, "автор (id)", "u/u", true},
    {Column::AuthorName, "автор (имя)", "<DIV class=fl_l pv_comm>", true},
};

// Every topic column must be filled in every row.
constexpr CheckedColumn kTopicChecks[] = {
    {Column::Date, "дата", "<DIV class=fl_l>", true},
    {Column::Text, "текст", "<DIV class=bp_text>", true},
    {Column::AuthorId, "автор (id)", "u/u", true},
    {Column::AuthorName, "автор (имя)", "<DIV class=bp_author_wrap>", true},
};

// The list containers the builders read.
const char kAlbumBlock[] = "photos_albums_container";
const char kTopicBlock[] = "blst_cont";
const char kCityMarker[] = "<div class=\"label fl_l\">Город:</div>";
// At most this many distinct commenters' profiles are fetched while looking for the city marker.
constexpr std::size_t kProfilesTried = 5;

// A field as the file holds it, its quotes taken off.
std::string_view unquoted(std::string_view field) {
    // A field such as "abc" loses both quotes; a field made of a single quote, or quoted on one
    // side only, is returned unchanged.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return field.substr(1, field.size() - 2);
    return field;
}

// The rows of an item's file, header left out, each split into its fields; false when the
// file cannot be read.
bool readRows(const QString &path, int fieldCount, std::vector<std::vector<std::string>> &rows) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The first line is taken as the header even when it is empty. Later blank lines are skipped,
    // a last line without a newline is still read, and rows are appended to whatever rows already
    // holds.
    bool header = true;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Dropping the CR makes CR LF files split the same as LF files.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (header) {
            header = false;
            continue;
        }
        if (line.empty())
            continue;
        // The vector starts with fieldCount empty views, so every row has that many fields for the
        // column lookups in checkItem.
        std::vector<std::string_view> fields(static_cast<std::size_t>(fieldCount));
        SplitFields(line, fieldCount, fields.data());
        std::vector<std::string> row;
        for (const std::string_view field : fields)
            row.emplace_back(unquoted(field));
        rows.push_back(std::move(row));
    }
    return true;
}

} // namespace

SiteCheck::SiteCheck(RunHost &host, QString community, SiteCheckOutput &output)
    : host_(host), community_(std::move(community)), output_(output) {}

bool SiteCheck::stopped() const { return host_.run().stopRequest().stopRequested(); }

int SiteCheck::run() {
    const int status = checkAll();
    // A stop request seen after checkAll also yields kStopped, even when checkAll had already
    // printed its summary.
    if (status == kStopped || stopped()) {
        print(QStringLiteral("Проверка прервана."));
        return kStopped;
    }
    return status;
}

int SiteCheck::checkAll() {
    // The temporary folder is created along with the object; without it the harvest has nowhere to
    // write.
    if (!folder_.isValid()) {
        output_.cannotStart(QStringLiteral("не удалось создать временную папку: %1. Проверьте место и права в TMPDIR.")
                                .arg(folder_.errorString()));
        return kExitNotStarted;
    }
    try {
        // A failed sign-in ends the check before any page is counted.
        host_.run().site().signIn();
    } catch (const std::exception &e) {
        output_.cannotStart(MessageAsOneLine(e.what()));
        return kExitNotStarted;
    }
    const std::string album = checkList(true);
    // The topic list is still built when the album list failed; only a stop request skips it.
    const std::string topic = stopped() ? std::string() : checkList(false);
    std::vector<std::string> commenters;
    if (!album.empty() && !stopped())
        checkItem(true, album, commenters);
    if (!topic.empty() && !stopped())
        checkItem(false, topic, commenters);
    if (stopped())
        return kStopped;
    // When neither item gave an author id, that counts as one missing value, since no profile can
    // be tried.
    if (!commenters.empty())
        checkProfiles(commenters);
    else
        missing(QStringLiteral("профиль комментатора: не проверен, ни одного автора не найдено"));
    if (stopped())
        return kStopped;
    if (missing_ == 0) {
        print(QStringLiteral("Проверка пройдена: все найдено."));
        return kExitComplete;
    }
    // The noun agrees with the count. 1 and 21 take the singular form, 2 to 4 and 22 to 24 take
    // the few form, and 11 to 14 and every other count take the many form. For example, 12 gives
    // lastTwo 12 and the many form.
    const int lastTwo = missing_ % 100;
    const int last = missing_ % 10;
    const char *values = lastTwo >= 11 && lastTwo <= 14 ? "значений"
                         : last == 1                    ? "значение"
                         : last >= 2 && last <= 4       ? "значения"
                                                        : "значений";
    print(QStringLiteral("Проверка не пройдена: не найдено %1 %2.").arg(missing_).arg(QString::fromUtf8(values)));
    return kExitNotComplete;
}

std::string SiteCheck::checkList(bool albums) {
    // The same normalised name is the one communityFound prints.
    const std::string community = Trim(StripSitePrefixes(ToCp1251(community_)));
    CatalogueList listed;
    try {
        const bool built = albums ? host_.run().site().buildAlbumList(community, listed)
                                  : host_.run().site().buildTopicList(community, listed);
        // A builder's false is reported as a stopped check and counted as missing.
        if (!built) {
            missing(QStringLiteral("%1: не проверен, проверка остановлена")
                        .arg(FromCp1251(PageName(albums ? SitePage::AlbumList : SitePage::Board))));
            return {};
        }
    } catch (const PageNotRecognised &e) {
        notRecognised(e);
        return {};
    } catch (const std::exception &e) {
        missing(
            QStringLiteral("%1: ошибка, %2")
                .arg(FromCp1251(PageName(albums ? SitePage::AlbumList : SitePage::Board)), MessageAsOneLine(e.what())));
        return {};
    }
    // Getting here means the community page was read; communityFound announces it once for both
    // lists.
    communityFound();
    const QString block = albums ? QStringLiteral("блок альбомов") : QStringLiteral("блок обсуждений");
    // An empty address means the list block was not found on the community page.
    if (listed.address.empty()) {
        missing(QStringLiteral("  %1: нет").arg(block));
        return {};
    }
    print(QStringLiteral("  %1: найден").arg(block));
    const QString page = QStringLiteral("%1 %2").arg(
        FromCp1251(PageName(albums ? SitePage::AlbumList : SitePage::Board)), FromCp1251(listed.address));
    // A list page with no items counts as missing and names the container marker the builders look
    // for.
    if (listed.items.empty()) {
        missing(QStringLiteral("%1: найдена, но пуста, маркер %2")
                    .arg(page, QLatin1String(albums ? kAlbumBlock : kTopicBlock)));
        return {};
    }
    print(QStringLiteral("%1: найдена, %2 %3")
              .arg(page, albums ? QStringLiteral("альбомов") : QStringLiteral("обсуждений"))
              .arg(listed.items.size()));
    // Only the first item is harvested.
    return listed.items.front();
}

void SiteCheck::checkItem(bool albums, const std::string &item, std::vector<std::string> &commenters) {
    const SitePage page = albums ? SitePage::AlbumComments : SitePage::Topic;
    const QString label = QStringLiteral("%1 %2").arg(FromCp1251(PageName(page)), FromCp1251(item));
    HarvestResult result;
    try {
        result = host_.run().siteWork().harvestForCheck(albums ? Role::AlbumsWorker : Role::TopicsWorker, item,
                                                        folder_.path());
    } catch (const std::exception &e) {
        missing(QStringLiteral("%1: ошибка, %2").arg(label, MessageAsOneLine(e.what())));
        return;
    }
    // The harvest's own reason is used as it is. A Failed harvest without one gets a reason from
    // its page trouble, or else a plain load failure.
    std::string why = result.reason;
    if (why.empty() && result.outcome == ItemOutcome::Failed)
        why = result.trouble != PageTrouble::None
                  ? Cp1251("сайт прислал другую страницу: ") + harvest::TroubleName(result.trouble)
                  : Cp1251("страница не загрузилась");
    // A harvest that read entries but found none of their fields failed with nothing saved: its
    // empty entries still say which values are missing.
    if (result.outcome == ItemOutcome::Stopped)
        return; // only a signal stops the check: its end says so
    // Cut is read like Complete, since its rows are in the file. A failed harvest with empty
    // entries goes on with no rows, so only those entries are counted.
    const bool read = result.outcome == ItemOutcome::Complete || result.outcome == ItemOutcome::Cut;
    if (!read && result.rowsEmpty == 0) {
        missing(QStringLiteral("%1: не прочитана, %2").arg(label, MessageAsOneLine(why)));
        return;
    }
    const CommentKind kind = albums ? CommentKind::Album : CommentKind::Topic;
    const int fieldCount = static_cast<int>(ColumnsOf(kind).count);
    std::vector<std::vector<std::string>> rows;
    // The check looks for the harvest's file under the item name with the site prefixes stripped.
    const QString file = QDir(folder_.path()).filePath(FromCp1251(StripSitePrefixes(item)) + QStringLiteral(".csv"));
    if (read && !readRows(file, fieldCount, rows)) {
        missing(QStringLiteral("%1: найдена, но файл проверки не прочитан").arg(label));
        return;
    }
    // Example: 4 rows in the file and 2 empty entries give 6 entries.
    const std::size_t entries = rows.size() + static_cast<std::size_t>(result.rowsEmpty);
    // The harvest's own words when it saw the markup drift.
    if (result.outcome != ItemOutcome::Complete && !why.empty())
        missing(QStringLiteral("%1: найдена, записей %2, %3").arg(label).arg(entries).arg(MessageAsOneLine(why)));
    else
        print(QStringLiteral("%1: найдена, записей %2").arg(label).arg(entries));
    if (entries == 0) {
        missing(QStringLiteral("  записи: нет"));
        return;
    }
    const CheckedColumn *begin = albums ? std::begin(kAlbumChecks) : std::begin(kTopicChecks);
    const CheckedColumn *end = albums ? std::end(kAlbumChecks) : std::end(kTopicChecks);
    for (const CheckedColumn *check = begin; check != end; ++check) {
        // The empty entries lack the date, the text and the author; of the rest nothing is known.
        const bool inEmptyEntries = check->column == Column::Date || check->column == Column::Text ||
                                    check->column == Column::AuthorId;
        // Example with 4 rows and 2 empty entries: the date is checked out of 6, so 4 filled rows
        // still miss it, while the author's name is checked out of the 4 rows only.
        const std::size_t of = inEmptyEntries ? entries : rows.size();
        // When there are only empty entries, the columns they say nothing about are skipped
        // instead of being reported.
        if (of == 0)
            continue;
        // FieldNumber counts from 1 and the row vectors from 0.
        const auto field = static_cast<std::size_t>(FieldNumber(kind, check->column) - 1);
        std::size_t filled = 0;
        for (const std::vector<std::string> &row : rows)
            if (!row[field].empty()) {
                ++filled;
                // Each author id is kept once, in the order it is met, with album rows before
                // topic rows; this order decides which profiles checkProfiles tries.
                if (check->column == Column::AuthorId &&
                    std::find(commenters.begin(), commenters.end(), row[field]) == commenters.end())
                    commenters.push_back(row[field]);
            }
        const QString counts = QStringLiteral("(%1 из %2)").arg(filled).arg(of);
        if (check->everyRow ? filled == of : filled > 0)
            print(QStringLiteral("  %1: найдено %2").arg(QString::fromUtf8(check->name), counts));
        else
            missing(QStringLiteral("  %1: нет %2, маркер %3")
                        .arg(QString::fromUtf8(check->name), counts, QString::fromUtf8(check->marker)));
    }
}

void SiteCheck::checkProfiles(const std::vector<std::string> &commenters) {
    // Profiles are fetched with the host's HTTP client and pump, and the delay comes from the
    // host's current settings through a callback.
    HttpPageFetcher fetcher(host_.httpClient());
    CityLookup cities(fetcher, host_.pump(), [this] { return host_.settings().delayMs; });
    // One fetch each: the check says what the site answered, it does not wait for it to relent.
    ProfileRetryLimits once;
    once.attempts = 1;
    once.retryPauseMs = 0;
    once.sitePauseMs = 0;
    once.sitePauses = 0;
    cities.setRetries(nullptr, once);
    cities.beginPass();
    // Many users name no city: the marker is missing only when none of a few profiles shows one.
    const std::size_t tried = std::min(commenters.size(), kProfilesTried);
    for (std::size_t i = 0; i < tried; ++i) {
        const QString label = QStringLiteral("профиль %1").arg(FromCp1251(ProfileNameOf(commenters[i])));
        const CityAnswer answer = cities.lookupCity(ProfileNameOf(commenters[i]), &host_.run().stopRequest());
        if (stopped())
            return;
        // A profile that could not be read ends the loop with one missing value, and later
        // commenters are not tried.
        if (!answer.read) {
            missing(QStringLiteral("%1: не найден, %2").arg(label, MessageAsOneLine(answer.problem)));
            return;
        }
        // The first profile that shows a city ends the city check as found.
        if (!answer.city.empty()) {
            print(QStringLiteral("%1: найден, город: найден").arg(label));
            return;
        }
        // The miss is counted only after the last profile tried also had no city, so a miss costs
        // one count whatever tried is.
        if (i + 1 == tried)
            missing(QStringLiteral("%1: найден, город: нет ни в одном из %2 профилей, маркер %3")
                        .arg(label)
                        .arg(tried)
                        .arg(QString::fromUtf8(kCityMarker)));
    }
}

void SiteCheck::communityFound() {
    // The community line is printed at most once, whether it comes from either list or from
    // notRecognised.
    if (communityTold_)
        return;
    communityTold_ = true;
    print(
        QStringLiteral("%1 %2: найдена")
            .arg(FromCp1251(PageName(SitePage::Community)), FromCp1251(Trim(StripSitePrefixes(ToCp1251(community_))))));
}

void SiteCheck::notRecognised(const PageNotRecognised &e) {
    // An unrecognised community page is counted once, even when both list builders meet it.
    if (e.page() == SitePage::Community) {
        if (communityTold_)
            return; // the second list met the same page
        communityTold_ = true;
    } else {
        communityFound(); // the builders open the list pages from it
    }
    missing(
        QStringLiteral("%1 %2: не найдена, %3")
            .arg(FromCp1251(PageName(e.page())), FromCp1251(e.address()), MessageAsOneLine(FaultReason(e.check()))));
}

void SiteCheck::missing(const QString &line) {
    // Every missing line adds one to the summary count, indented detail lines included.
    ++missing_;
    print(line);
}

void SiteCheck::print(const QString &line) { output_.line(line); }

} // namespace quorrel
