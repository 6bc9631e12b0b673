/*
 * Tests the city pass, which looks up each distinct comment author's profile through a PageFetcher
 * and appends the city as a field to that author's rows, and the CityLookup that fetches, parses,
 * pauses and retries. FakeFetcher serves pages by exact address and records every request.
 * RecordingHost logs each blocking sleep before handing it to FakeHost, which also acts as
 * progress sink, pump and stop flag. FakeSharedPause keeps the site's pause deadline in memory.
 * The CitiesTest fixture builds a fresh lookup per run and passes one file as both input and
 * output, so each check reads the rewritten file.
 */
#include "PostFixtures.h"
#include "support/FakeSite.h"

#include "post/CityLookup.h"
#include "post/CommenterCities.h"
#include "post/UniqueCommenters.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/FileEncoding.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quorrel;
using namespace quorrel::test;

namespace {

// Album address written into each row; it is never fetched.
const std::string kPlace = "https://vk.example/album-1_2";

class FakeFetcher : public PageFetcher {
public:
    std::map<std::string, FetchedPage> pages; // by address; others fail
    // Every address asked for, in order, recorded before a throw or a miss, so failed fetches are
    // counted too.
    std::vector<std::string> requested;
    bool throws = false;
    std::optional<FetchedPage> get(const std::string &url) override {
        requested.push_back(url);
        if (throws)
            throw std::runtime_error("connection reset");
        const auto found = pages.find(url);
        if (found == pages.end())
            return std::nullopt;
        return found->second;
    }
};

class RecordingHost : public FakeHost {
public:
    std::vector<int> pauses;
    // Records the requested milliseconds, then lets FakeHost handle the sleep itself.
    void sleepBlocking(int milliseconds) override {
        pauses.push_back(milliseconds);
        FakeHost::sleepBlocking(milliseconds);
    }
};

// The profile's block inside the site's frame, as every profile page carries them.
std::string Framed(const std::string &block) {
    // Without this frame a page carrying a city label is taken for some other page, as the
    // markup-drift case below shows.
    return "<html><body><div id=\"page_header\"></div><div id=\"page_body\"><div class=\"profile_info\">" + block +
           "</div></div></body></html>";
}

// A profile page as the site serves it: UTF-8, the city in the element after its label.
FetchedPage ProfilePage(const std::string &cityUtf8) {
    // The newline between the label and the value element shows the lookup tolerates whitespace
    // there.
    return {Framed("<div class=\"label fl_l\">Пол:</div><div class=\"labeled\">м</div>"
                   "<div class=\"label fl_l\">Город:</div>\n<div class=\"labeled\">" +
                   cityUtf8 + "</div></div>"),
            "text/html; charset=utf-8"};
}

FetchedPage NoCityPage() {
    // A profile without the city label: it counts as read, with no city.
    return {Framed("<div class=\"label fl_l\">Пол:</div><div class=\"labeled\">м</div>"), "text/html"};
}

// The site's push-back pause as the store keeps it.
class FakeSharedPause : public SitePauseRecord {
public:
    // Milliseconds since the epoch, as the test that presets it compares it with the current
    // clock.
    qint64 until = 0;
    std::vector<qint64> written;
    qint64 pausedUntil() override { return until; }
    // Every write is recorded; the deadline only moves later, never earlier.
    void pauseUntil(qint64 ms) override {
        written.push_back(ms);
        until = std::max(until, ms);
    }
};

// Profile address of a numeric author id.
std::string Profile(const std::string &id) { return SiteBase() + "id" + id; }

class CitiesTest : public testing::Test {
protected:
    // A new lookup each run reads delay through the lambda. The host serves as progress sink, pump
    // and stop flag, and the file is both read and rewritten.
    CityPass run(CommentKind kind = CommentKind::Album) {
        CityLookup lookup(fetcher, host, [this] { return delay; });
        return AddCommenterCities(kind, path, path, lookup, host, host, host);
    }
    QTemporaryDir dir;
    QString path = dir.filePath("g-albums.csv");
    FakeFetcher fetcher;
    RecordingHost host;
    // CityPauseMs turns 500 into a 750 ms pause after each fetch.
    int delay = 500;
};

TEST_F(CitiesTest, EachAuthorFetchedOnceAndEveryLineGetsTheCity) {
    const std::string header = HeaderLine(CommentKind::Album, CityColumn::With);
    const std::vector<std::string> rows = {
        AlbumRow(1, kPlace, "1 янв", "11", "Иван"), AlbumRow(2, kPlace, "2 янв", "22", "Олег"),
        AlbumRow(3, kPlace, "3 янв", "11", "Иван"), AlbumRow(4, kPlace, "4 янв", "22", "Олег"),
        AlbumRow(5, kPlace, "5 янв", "11", "Иван")};
    // Authors 11 and 22 alternate over five rows.
    WriteBytes(path, JoinLines({header, rows[0], rows[1], rows[2], rows[3], rows[4]}));
    fetcher.pages[Profile("11")] = ProfilePage("Москва");
    fetcher.pages[Profile("22")] = ProfilePage("Тверь");

    run();

    // Each author once, in order of first appearance.
    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{Profile("11"), Profile("22")}));
    EXPECT_EQ(host.pauses, (std::vector<int>{750, 750}));
    const std::string moscow = CsvField(Cp1251("Москва")), tver = CsvField(Cp1251("Тверь"));
    // Repeated authors get the city cached from their first row.
    EXPECT_EQ(ReadBytes(path), JoinLines({header, rows[0] + moscow, rows[1] + tver, rows[2] + moscow, rows[3] + tver,
                                          rows[4] + moscow}));
    // Progress covers the header and the five rows: six.
    EXPECT_EQ(host.maximum, 6);
    EXPECT_EQ(host.position, 6);
}

TEST_F(CitiesTest, TopicAuthorIsTheSixthField) {
    const std::string header = HeaderLine(CommentKind::Topic, CityColumn::With);
    const std::string row = TopicRow(1, kPlace, "1 янв", "33", "Иван");
    WriteBytes(path, JoinLines({header, row}));
    fetcher.pages[Profile("33")] = ProfilePage("Омск");

    // The same pass on a topic file, whose author column comes from the topic layout.
    run(CommentKind::Topic);

    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{Profile("33")}));
    EXPECT_EQ(ReadBytes(path), JoinLines({header, row + CsvField(Cp1251("Омск"))}));
}

// The file is read in its own encoding (the profile of a short name beyond ASCII is the one
// asked for) and the city joins it once, in that encoding: a UTF-8 file keeps every character
// and its one mark, a Windows-1251 file writes "?" for what it lacks.
TEST_F(CitiesTest, TheCityJoinsTheFileInTheFilesEncoding) {
    // The fixture's fetcher and file serve both encodings; each iteration rewrites the file first.
    for (const OutputEncoding encoding : {OutputEncoding::Cp1251, OutputEncoding::Utf8}) {
        SCOPED_TRACE(EncodingName(encoding));
        // Rows are built in Windows-1251 and converted, so the UTF-8 file holds the same text.
        const std::string header = FromCp1251To(HeaderLine(CommentKind::Topic, CityColumn::With), encoding);
        const std::string rows[] = {FromCp1251To(TopicRow(1, kPlace, "1 янв", "33", "Иван"), encoding),
                                    FromCp1251To(TopicRow(2, kPlace, "2 янв", Cp1251("ёжик"), "Ёж"), encoding)};
        // FileStart gives the opening bytes for the encoding, the UTF-8 byte-order mark included.
        WriteBytes(path, std::string(FileStart(encoding)) + JoinLines({header, rows[0], rows[1]}));
        fetcher.pages[Profile("33")] = ProfilePage("Омск");
        fetcher.pages[SiteBase() + "%D1%91%D0%B6%D0%B8%D0%BA"] = ProfilePage("Český Krumlov");

        const CityPass pass = run(CommentKind::Topic);

        EXPECT_EQ(pass.withCity, 2) << pass.problem;
        const bool utf8 = encoding == OutputEncoding::Utf8;
        EXPECT_EQ(ReadBytes(path), std::string(FileStart(encoding)) +
                                       JoinLines({header, rows[0] + CsvField(utf8 ? "Омск" : Cp1251("Омск")),
                                                  rows[1] + CsvField(utf8 ? "Český Krumlov" : "?esk? Krumlov")}));
    }
}

TEST_F(CitiesTest, AuthorWithoutCityIsNotFetchedAgainLatinCaseIgnored) {
    const std::vector<std::string> lines = {
        HeaderLine(CommentKind::Album, CityColumn::With), AlbumRow(1, kPlace, "1 янв", "ab", "A"),
        AlbumRow(2, kPlace, "2 янв", "AB", "A"), AlbumRow(3, kPlace, "3 янв", "ab", "A")};
    WriteBytes(path, JoinLines(lines));
    fetcher.pages[SiteBase() + "ab"] = NoCityPage(); // a short name is its own profile address

    const CityPass pass = run();

    // ab and AB are one author: only the first spelling's address is fetched, and its answer
    // serves all three rows.
    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{SiteBase() + "ab"}));
    EXPECT_EQ(host.pauses.size(), 1u);
    // No city means no field is appended; the file stays byte for byte.
    EXPECT_EQ(ReadBytes(path), JoinLines(lines));
    EXPECT_EQ(pass.commenters, 1);
    EXPECT_EQ(pass.withoutCity, 1);
    // Complete, since every author was read, even without a city.
    EXPECT_TRUE(pass.complete());
}

// An author whose profile page could not be read is counted as such, never as one without a
// city: the pass is not complete and says why.
TEST_F(CitiesTest, AuthorsWhoseProfileCouldNotBeReadAreCountedApart) {
    const std::vector<std::string> lines = {
        HeaderLine(CommentKind::Album, CityColumn::With), AlbumRow(1, kPlace, "1 янв", "11", "A"),
        AlbumRow(2, kPlace, "2 янв", "22", "B"),          AlbumRow(3, kPlace, "3 янв", "33", "C"),
        AlbumRow(4, kPlace, "4 янв", "33", "C"),          AlbumRow(5, kPlace, "5 янв", "11", "A")};
    WriteBytes(path, JoinLines(lines));
    fetcher.pages[Profile("11")] = ProfilePage("Тверь");
    fetcher.pages[Profile("22")] = NoCityPage();
    // A 429 page is no profile, so 33 is retried and in the end not obtained.
    fetcher.pages[Profile("33")] = {"<html><body>Too many requests</body></html>", "text/html", 429};

    const CityPass pass = run();

    // id33 tried three times, each once only: the fourth line takes what the third found.
    EXPECT_EQ(std::count(fetcher.requested.begin(), fetcher.requested.end(), Profile("33")), 3);
    // Five fetches: 11 and 22 once each, 33 three times.
    EXPECT_EQ(fetcher.requested.size(), 5u);
    const std::string tver = CsvField(Cp1251("Тверь"));
    // Only author 11's rows change; 22 had no city and 33 was never read.
    EXPECT_EQ(ReadBytes(path), JoinLines({lines[0], lines[1] + tver, lines[2], lines[3], lines[4], lines[5] + tver}));
    EXPECT_EQ(pass.commenters, 3);
    EXPECT_EQ(pass.withCity, 1);
    EXPECT_EQ(pass.withoutCity, 1);
    EXPECT_EQ(pass.notObtained, 1);
    EXPECT_FALSE(pass.complete());
    // The problem names the profile and the reason, in Windows-1251.
    EXPECT_EQ(pass.problem, Cp1251("id33: слишком много запросов (HTTP 429)"));
}

// A site that refuses every profile does not hold the run: after a few authors in a row the
// rest are not asked for, and all of them count as not obtained.
TEST_F(CitiesTest, ASiteThatRefusesEveryProfileIsAskedNoMoreAfterAFewAuthors) {
    std::vector<std::string> lines = {HeaderLine(CommentKind::Album, CityColumn::With)};
    // No pages are served, so every fetch misses.
    for (int i = 1; i <= kGiveUpAfter + 3; ++i)
        lines.push_back(AlbumRow(i, kPlace, "1 янв", std::to_string(100 + i), "A"));
    WriteBytes(path, JoinLines(lines));

    const CityPass pass = run();

    // With three tries each, the first kGiveUpAfter authors cost 3 × kGiveUpAfter fetches; the
    // last three are never asked.
    EXPECT_EQ(fetcher.requested.size(), 3u * kGiveUpAfter);
    EXPECT_EQ(pass.commenters, kGiveUpAfter + 3);
    // Those never asked count as not obtained too.
    EXPECT_EQ(pass.notObtained, kGiveUpAfter + 3);
    EXPECT_EQ(ReadBytes(path), JoinLines(lines));
}

TEST_F(CitiesTest, HeaderOnlyOrMissingFileFetchesNothing) {
    const std::string header = HeaderLine(CommentKind::Album, CityColumn::With) + "\r\n";
    WriteBytes(path, header);
    // A header without rows leaves the file as written.
    run();
    EXPECT_EQ(ReadBytes(path), header);

    path = dir.filePath("missing.csv");
    run();
    // ReadBytes reports an absent file as "<missing>": the pass did not create it.
    EXPECT_EQ(ReadBytes(path), "<missing>");
    // Neither run fetched anything.
    EXPECT_TRUE(fetcher.requested.empty());
}

TEST_F(CitiesTest, StopMidPassSavesTheCitiesFound) {
    const std::vector<std::string> lines = {
        HeaderLine(CommentKind::Album, CityColumn::With), AlbumRow(1, kPlace, "1 янв", "11", "A"),
        AlbumRow(2, kPlace, "2 янв", "22", "B"), AlbumRow(3, kPlace, "3 янв", "11", "A")};
    WriteBytes(path, JoinLines(lines));
    fetcher.pages[Profile("11")] = ProfilePage("Москва");
    fetcher.pages[Profile("22")] = ProfilePage("Тверь");
    host.stopAfterPumps = 2; // after the first line: one pump after its fetch, one after the line

    const CityPass pass = run();

    // Stopped before author 22 was asked.
    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{Profile("11")}));
    EXPECT_EQ(pass.withCity, 1);
    EXPECT_EQ(pass.notObtained, 1); // id22, never asked for
    EXPECT_EQ(pass.problem, Cp1251("сбор остановлен"));
    // The city found is kept for row 1; row 3, also author 11, is not reached and stays as it was.
    EXPECT_EQ(ReadBytes(path), JoinLines({lines[0], lines[1] + CsvField(Cp1251("Москва")), lines[2], lines[3]}));
    // Progress is filled to its maximum even after a stop.
    EXPECT_EQ(host.position, host.maximum);
}

TEST_F(CitiesTest, CityWithSemicolonAndQuotesStaysOneField) {
    const std::vector<std::string> lines = {HeaderLine(CommentKind::Album, CityColumn::With),
                                            AlbumRow(1, kPlace, "1 янв", "11", "A")};
    WriteBytes(path, JoinLines(lines));
    fetcher.pages[Profile("11")] = ProfilePage("Ростов; \"на\" Дону");

    run();

    const std::vector<std::string> after = SplitLines(ReadBytes(path));
    ASSERT_EQ(after.size(), 2u);
    // Field 10 holds the city: the semicolon became a comma, inner quotes are doubled and the
    // whole value is quoted.
    EXPECT_EQ(GetField(";", after[1], 10), "\"" + Cp1251("Ростов, \"\"на\"\" Дону") + "\"");
    // Nothing spilled into an eleventh field.
    EXPECT_EQ(GetField(";", after[1], 11), "");
    // The unique list built from it still finds the city as its fifth field.
    const QString small = dir.filePath("small.csv");
    WriteUniqueCommenters(CommentKind::Album, path, small);
    EXPECT_EQ(GetField(";", SplitLines(ReadBytes(small)).at(1), 5), GetField(";", after[1], 10));
}

// One profile page and the UTF-8 city the lookup must cut from it; "" means read but no city.
struct PageCase {
    const char *name;
    FetchedPage page;
    std::string city; // UTF-8
};

TEST(lookupCity, CutsTheCityOutOfTheProfilePage) {
    const std::string label = "<div class=\"label fl_l\">Город:</div>";
    const std::vector<PageCase> cases = {
        {"site markup", ProfilePage("Тверь"), "Тверь"},
        {"a '#' after the first '>' ends the city",
         FetchedPage{Framed(label + "<div class=\"labeled\">Санкт#Петербург</div>"), "text/html; charset=utf-8"},
         "Санкт"},
        {"first '>' may close a link: the rest of the block is kept",
         FetchedPage{Framed(label + "<a href=\"/search?c=1\">Омск</a></div>"), ""}, "Омск</a>"},
        {"label in upper-case Latin letters",
         FetchedPage{Framed("<DIV CLASS=\"LABEL FL_L\">Город:</DIV><b>Омск</div>"), ""}, "Омск"},
        {"Cyrillic matches only in its case",
         FetchedPage{Framed("<div class=\"label fl_l\">город:</div><b>Омск</div>"), ""}, ""},
        {"block without '>'", FetchedPage{Framed(label + "Омск</div>"), ""}, ""},
        {"no label: the profile names no city", NoCityPage(), ""},
        {"the frame as the engine writes it, without quotes",
         FetchedPage{"<DIV id=page_header></DIV><DIV id=page_body><DIV class=profile_info>" + label +
                         "<b>Омск</div></DIV></DIV>",
                     ""},
         "Омск"},
        {"a script that speaks of a captcha is no captcha",
         FetchedPage{Framed(label + "<b>Омск</div><script>var captcha = 'Слишком много запросов';</script>"), ""},
         "Омск"},
        {"Windows-1251 named by the charset",
         FetchedPage{Cp1251(Framed(label + "<b>Тверь</div>")), "text/html; Charset=\"windows-1251\""}, "Тверь"},
        {"Windows-1251 without a charset", FetchedPage{Cp1251(Framed(label + "<b>Тверь</div>")), "text/html"}, "Тверь"},
        {"UTF-8 without a charset", FetchedPage{Framed(label + "<b>Тверь</div>"), ""}, "Тверь"},
    };
    // Fresh fetcher and host per case, so requests, pauses and pumps are counted per page.
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFetcher fetcher;
        fetcher.pages[Profile("7")] = c.page;
        RecordingHost host;
        // Delay 201 gives 1.5 × 201 = 301.5, rounded to the even 302 ms checked below.
        CityLookup lookup(fetcher, host, [] { return 201; });

        // A quoted numeric id, as it may stand in the file, still maps to the id7 profile.
        const CityAnswer answer = lookup.lookupCity("id\"7\"");
        // Every case counts as read, those without a city included.
        EXPECT_TRUE(answer.read);
        EXPECT_EQ(answer.city, c.city);

        EXPECT_EQ(fetcher.requested, (std::vector<std::string>{Profile("7")}));
        EXPECT_EQ(host.pauses, (std::vector<int>{302}));
        // One fetch, one pause and one pump per lookup.
        EXPECT_EQ(host.pumps, 1);
    }
}

struct UnreadCase {
    const char *name;
    std::optional<FetchedPage> page; // nullopt: no reply
    bool throws;
    const char *problem; // UTF-8
    bool pushBack;       // the site asked to be left alone: the shared pause is written
};

// A page that is not a profile page says nothing of the city: it is fetched again (after the
// site's pause when the site pushed back), and in the end the answer says why it was not read.
TEST(lookupCity, APageThatIsNoProfilePageIsTriedAgainAndThenSaysWhy) {
    const std::string label = "<div class=\"label fl_l\">Город:</div>";
    const std::vector<UnreadCase> cases = {
        {"too many requests", FetchedPage{"<html>Слишком много запросов</html>", "text/html; charset=utf-8", 429},
         false, "слишком много запросов (HTTP 429)", true},
        {"captcha form",
         FetchedPage{"<div id=\"page_body\"><form class=\"captcha_form\"><img src=\"/captcha.php?sid=5\">"
                     "<input name=\"captcha_key\"></form></div>",
                     "text/html", 200},
         false, "проверка «не робот» (капча)", true},
        {"error page", FetchedPage{"<div id=\"page_body\"><div class=\"error\">Нет</div></div>", "text/html", 404},
         false, "вместо страницы профиля пришла другая (HTTP 404)", false},
        {"markup drift: a city label but no profile block", FetchedPage{label + "<b>Омск</div>", "", 200}, false,
         "вместо страницы профиля пришла другая", false},
        {"no reply", std::nullopt, false, "сайт не ответил", false},
        {"fetch failing with an exception", ProfilePage("Тверь"), true, "сайт не ответил", false},
    };
    for (const UnreadCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFetcher fetcher;
        fetcher.throws = c.throws;
        if (c.page)
            fetcher.pages[Profile("7")] = *c.page;
        RecordingHost host;
        FakeSharedPause shared;
        CityLookup lookup(fetcher, host, [] { return 200; });
        // From the checks below: three fetches, 1000 ms between plain retries, a first site pause
        // of 4000 ms that doubles, and at most six site pauses per pass.
        lookup.setRetries(&shared, ProfileRetryLimits{3, 1000, 4000, 6});

        const CityAnswer answer = lookup.lookupCity("id7");

        EXPECT_FALSE(answer.read);
        EXPECT_EQ(answer.city, "");
        EXPECT_EQ(answer.problem, Cp1251(c.problem));
        EXPECT_EQ(fetcher.requested.size(), 3u);
        // The pause after each fetch, then either the site's pause (written for every copy,
        // doubled each time) or the short retry wait between fetches.
        EXPECT_EQ(std::count(host.pauses.begin(), host.pauses.end(), 300), 3);
        EXPECT_EQ(shared.written.size(), c.pushBack ? 3u : 0u);
        // What is left are the retry or push-back waits.
        const long long waited = host.sleptMs - 3 * 300;
        // Push-back waits follow every fetch, the last included: 4000, 8000 and 16000 ms.
        if (c.pushBack) {
            EXPECT_GE(waited, 4000 + 8000 + 16000 - 3 * 50); // the clock moves a little meanwhile
            EXPECT_LE(waited, 4000 + 8000 + 16000);
        } else {
            // Plain retry waits come only between fetches: two of 1000 ms.
            EXPECT_EQ(waited, 2 * 1000);
        }
    }
}

// A push-back that passes: the pause is waited out and the profile read afterwards; the pass's
// pauses are limited, so a site that keeps pushing back cannot hold the run for long.
TEST(lookupCity, APushBackIsWaitedOutOnceAndThePassesPausesAreLimited) {
    FakeFetcher fetcher;
    RecordingHost host;
    FakeSharedPause shared;
    // Delay 0 gives no fetch pause, so only retry and push-back waits are slept.
    CityLookup lookup(fetcher, host, [] { return 0; });
    // A pass limit of two site pauses.
    lookup.setRetries(&shared, ProfileRetryLimits{3, 1000, 4000, 2});
    fetcher.pages[Profile("7")] = ProfilePage("Тверь");
    fetcher.pages[Profile("8")] = {"busy", "text/html", 429};

    CityAnswer answer = lookup.lookupCity("id8");
    EXPECT_FALSE(answer.read);
    EXPECT_EQ(shared.written.size(), 2u); // the third fetch's push-back is over the pass's limit
    EXPECT_EQ(fetcher.requested.size(), 3u);

    // A new pass; id7 is then read at its first fetch.
    lookup.beginPass();
    fetcher.requested.clear();
    answer = lookup.lookupCity("id7");
    EXPECT_TRUE(answer.read);
    EXPECT_EQ(fetcher.requested.size(), 1u);
}

// A pause another copy wrote is waited out before the profile is fetched.
TEST(lookupCity, APauseAnotherCopyWroteIsWaitedOutFirst) {
    FakeFetcher fetcher;
    RecordingHost host;
    FakeSharedPause shared;
    // Another copy's deadline, five seconds ahead.
    shared.until = QDateTime::currentMSecsSinceEpoch() + 5000;
    CityLookup lookup(fetcher, host, [] { return 0; });
    lookup.setRetries(&shared, ProfileRetryLimits{});
    fetcher.pages[Profile("7")] = ProfilePage("Тверь");

    EXPECT_TRUE(lookup.lookupCity("id7").read);
    // The wait is the time left to that deadline, measured from the clock, so a little under 5000
    // ms.
    EXPECT_GE(host.sleptMs, 4900);
    EXPECT_LE(host.sleptMs, 5000);
}

TEST(lookupCity, TheProfileNameOfAnAuthorId) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"123", "id123"}, {"\"123\"", "id123"}, {"id123", "id123"}, {"durov", "durov"}, {"", ""}};
    for (const auto &[id, name] : cases)
        EXPECT_EQ(ProfileNameOf(id), name) << id;
}

TEST(lookupCity, PauseIsHalfAgainTheDelayRoundedToEven) {
    // One and a half times the delay, halves rounded to even: 201 gives 301.5, so 302; 203 gives
    // 304.5, so 304.
    const std::vector<std::pair<int, int>> cases = {{500, 750}, {201, 302},     {203, 304},
                                                    {200, 300}, {60000, 90000}, {0, 0}};
    for (const auto &[delay, pause] : cases)
        EXPECT_EQ(CityPauseMs(delay), pause) << delay;
}

TEST(lookupCity, ProfileNameStaysInThePathOfTheSite) {
    const QUrl base(QString::fromStdString(SiteBase()));
    // Names with @, .., ?, #, slashes, backslashes and spaces all end up as a path on the site's
    // own host.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"id\"123\"", "/id123"},
        {"id5@evil.example", "/id5@evil.example"},
        {"id5/../../x?y=1#z", "/id5/../../x?y=1#z"},
        {"id//evil.example\\x", "/id//evil.example\\x"},
        {"id Иван", "/id Иван"},
    };
    for (const auto &[name, path] : cases) {
        const std::string address = ProfileAddress(name);
        SCOPED_TRACE(address);
        // Strict parsing succeeds only for a well-formed address, with such characters escaped.
        const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), base.scheme());
        EXPECT_EQ(url.host(), base.host());
        EXPECT_EQ(url.port(), base.port());
        EXPECT_FALSE(url.hasQuery());
        EXPECT_FALSE(url.hasFragment());
        // The decoded path is the base path without its trailing slash, then "/" and the name,
        // with the quotes dropped from id"123".
        EXPECT_EQ(url.path(QUrl::FullyDecoded).toStdString(), base.path().chopped(1).toStdString() + path);
    }
}

} // namespace
