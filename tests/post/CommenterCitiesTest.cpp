#include "PostFixtures.h"
#include "support/FakeSite.h"

#include "post/CityLookup.h"
#include "post/CommenterCities.h"
#include "post/UniqueCommenters.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quorrel;
using namespace quorrel::test;

namespace {

const std::string kPlace = "https://vk.example/album-1_2";

class FakeFetcher : public PageFetcher {
public:
    std::map<std::string, FetchedPage> pages; // by address; others fail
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
    void sleepBlocking(int milliseconds) override {
        pauses.push_back(milliseconds);
        FakeHost::sleepBlocking(milliseconds);
    }
};

// A profile page as the site serves it: UTF-8, the city in the element after its label.
FetchedPage ProfilePage(const std::string &cityUtf8) {
    return {"<html><body><div class=\"label fl_l\">Пол:</div><div class=\"labeled\">м</div>"
            "<div class=\"label fl_l\">Город:</div>\n<div class=\"labeled\">" +
                cityUtf8 + "</div></div></body></html>",
            "text/html; charset=utf-8"};
}

std::string Profile(const std::string &id) { return SiteBase() + "id" + id; }

class CitiesTest : public testing::Test {
protected:
    void run(CommentKind kind = CommentKind::Album) {
        CityLookup lookup(fetcher, host, [this] { return delay; });
        AddCommenterCities(kind, path, path, lookup, host, host, host);
    }
    QTemporaryDir dir;
    QString path = dir.filePath("g-albums.csv");
    FakeFetcher fetcher;
    RecordingHost host;
    int delay = 500;
};

TEST_F(CitiesTest, EachAuthorFetchedOnceAndEveryLineGetsTheCity) {
    const std::string header = HeaderLine(CommentKind::Album, CityColumn::With);
    const std::vector<std::string> rows = {
        AlbumRow(1, kPlace, "1 янв", "11", "Иван"), AlbumRow(2, kPlace, "2 янв", "22", "Олег"),
        AlbumRow(3, kPlace, "3 янв", "11", "Иван"), AlbumRow(4, kPlace, "4 янв", "22", "Олег"),
        AlbumRow(5, kPlace, "5 янв", "11", "Иван")};
    WriteBytes(path, JoinLines({header, rows[0], rows[1], rows[2], rows[3], rows[4]}));
    fetcher.pages[Profile("11")] = ProfilePage("Москва");
    fetcher.pages[Profile("22")] = ProfilePage("Тверь");

    run();

    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{Profile("11"), Profile("22")}));
    EXPECT_EQ(host.pauses, (std::vector<int>{750, 750}));
    const std::string moscow = CsvField(Cp1251("Москва")), tver = CsvField(Cp1251("Тверь"));
    EXPECT_EQ(ReadBytes(path), JoinLines({header, rows[0] + moscow, rows[1] + tver, rows[2] + moscow, rows[3] + tver,
                                          rows[4] + moscow}));
    EXPECT_EQ(host.maximum, 6);
    EXPECT_EQ(host.position, 6);
}

TEST_F(CitiesTest, TopicAuthorIsTheSixthField) {
    const std::string header = HeaderLine(CommentKind::Topic, CityColumn::With);
    const std::string row = TopicRow(1, kPlace, "1 янв", "33", "Иван");
    WriteBytes(path, JoinLines({header, row}));
    fetcher.pages[Profile("33")] = ProfilePage("Омск");

    run(CommentKind::Topic);

    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{Profile("33")}));
    EXPECT_EQ(ReadBytes(path), JoinLines({header, row + CsvField(Cp1251("Омск"))}));
}

TEST_F(CitiesTest, AuthorWithoutCityIsNotFetchedAgainLatinCaseIgnored) {
    const std::vector<std::string> lines = {
        HeaderLine(CommentKind::Album, CityColumn::With), AlbumRow(1, kPlace, "1 янв", "ab", "A"),
        AlbumRow(2, kPlace, "2 янв", "AB", "A"), AlbumRow(3, kPlace, "3 янв", "ab", "A"),
        AlbumRow(4, kPlace, "4 янв", "404", "B")};
    WriteBytes(path, JoinLines(lines));
    fetcher.pages[Profile("ab")] = {"<html>no city here</html>", "text/html"};
    // id404 fails to load at all: no city either, and the pause still follows.

    run();

    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{Profile("ab"), Profile("404")}));
    EXPECT_EQ(host.pauses.size(), 2u);
    EXPECT_EQ(ReadBytes(path), JoinLines(lines));
}

TEST_F(CitiesTest, HeaderOnlyOrMissingFileFetchesNothing) {
    const std::string header = HeaderLine(CommentKind::Album, CityColumn::With) + "\r\n";
    WriteBytes(path, header);
    run();
    EXPECT_EQ(ReadBytes(path), header);

    path = dir.filePath("missing.csv");
    run();
    EXPECT_EQ(ReadBytes(path), "<missing>");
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

    run();

    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{Profile("11")}));
    EXPECT_EQ(ReadBytes(path), JoinLines({lines[0], lines[1] + CsvField(Cp1251("Москва")), lines[2], lines[3]}));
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
    EXPECT_EQ(GetField(";", after[1], 10), "\"" + Cp1251("Ростов, \"\"на\"\" Дону") + "\"");
    EXPECT_EQ(GetField(";", after[1], 11), "");
    // The unique list built from it still finds the city as its fifth field.
    const QString small = dir.filePath("small.csv");
    WriteUniqueCommenters(CommentKind::Album, path, small);
    EXPECT_EQ(GetField(";", SplitLines(ReadBytes(small)).at(1), 5), GetField(";", after[1], 10));
}

struct PageCase {
    const char *name;
    std::optional<FetchedPage> page; // nullopt: the fetch fails
    std::string city;                // UTF-8
    bool throws = false;             // the fetch fails with an exception
};

TEST(LookupCity, CutsTheCityOutOfThePage) {
    const std::string label = "<div class=\"label fl_l\">Город:</div>";
    const std::vector<PageCase> cases = {
        {"site markup", ProfilePage("Тверь"), "Тверь"},
        {"a '#' after the first '>' ends the city",
         FetchedPage{label + "<div class=\"labeled\">Санкт#Петербург</div>", "text/html; charset=utf-8"}, "Санкт"},
        {"first '>' may close a link: the rest of the block is kept",
         FetchedPage{label + "<a href=\"/search?c=1\">Омск</a></div>", ""}, "Омск</a>"},
        {"label in upper-case Latin letters", FetchedPage{"<DIV CLASS=\"LABEL FL_L\">Город:</DIV><b>Омск</div>", ""},
         "Омск"},
        {"Cyrillic matches only in its case", FetchedPage{"<div class=\"label fl_l\">город:</div><b>Омск</div>", ""},
         ""},
        {"block without '>'", FetchedPage{label + "Омск</div>", ""}, ""},
        {"no label", FetchedPage{"<html></html>", ""}, ""},
        {"failed fetch", std::nullopt, ""},
        {"fetch failing with an exception", ProfilePage("Тверь"), "", true},
        {"Windows-1251 named by the charset",
         FetchedPage{Cp1251(label + "<b>Тверь</div>"), "text/html; Charset=\"windows-1251\""}, "Тверь"},
        {"Windows-1251 without a charset", FetchedPage{Cp1251(label + "<b>Тверь</div>"), "text/html"}, "Тверь"},
        {"UTF-8 without a charset", FetchedPage{label + "<b>Тверь</div>", ""}, "Тверь"},
    };
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFetcher fetcher;
        fetcher.throws = c.throws;
        if (c.page)
            fetcher.pages[Profile("7")] = *c.page;
        RecordingHost host;
        CityLookup lookup(fetcher, host, [] { return 201; });

        EXPECT_EQ(fromCp1251(lookup.LookupCity("id\"7\"")).toStdString(), c.city);

        EXPECT_EQ(fetcher.requested, (std::vector<std::string>{Profile("7")}));
        EXPECT_EQ(host.pauses, (std::vector<int>{302}));
        EXPECT_EQ(host.pumps, 1);
    }
}

TEST(LookupCity, PauseIsHalfAgainTheDelayRoundedToEven) {
    const std::vector<std::pair<int, int>> cases = {{500, 750}, {201, 302},     {203, 304},
                                                    {200, 300}, {60000, 90000}, {0, 0}};
    for (const auto &[delay, pause] : cases)
        EXPECT_EQ(CityPauseMs(delay), pause) << delay;
}

TEST(LookupCity, ProfileNameStaysInThePathOfTheSite) {
    const QUrl base(QString::fromStdString(SiteBase()));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"id\"123\"", "/id123"},
        {"id5@evil.example", "/id5@evil.example"},
        {"id5/../../x?y=1#z", "/id5/../../x?y=1#z"},
        {"id//evil.example\\x", "/id//evil.example\\x"},
        {"id " + Cp1251("Иван"), "/id Иван"},
    };
    for (const auto &[name, path] : cases) {
        const std::string address = ProfileAddress(name);
        SCOPED_TRACE(address);
        const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), base.scheme());
        EXPECT_EQ(url.host(), base.host());
        EXPECT_EQ(url.port(), base.port());
        EXPECT_FALSE(url.hasQuery());
        EXPECT_FALSE(url.hasFragment());
        EXPECT_EQ(url.path(QUrl::FullyDecoded).toStdString(), base.path().chopped(1).toStdString() + path);
    }
}

} // namespace
