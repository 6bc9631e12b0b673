#include "HarvestRig.h"
#include "support/FakeSiteApi.h"

#include "harvest/ApiItemHarvest.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

const std::string kAlbum = "album-1_100";
const std::string kTopic = "topic-1_200";
const std::string kAlbumHeader = "№;Адрес альбома;Название альбома;Фотография;Страница фотографии;Дата коментария;"
                                 "Коментарий;ID автора коментария;Автор коментария;";
const std::string kTopicHeader =
    "№;Адрес обсуждения;Название темы;Дата коментария;Коментарий;ID автора коментария;Автор коментария;";

api::Person Person(long long id, const char *first, const char *last, const char *screenName = "") {
    return {id, QString::fromUtf8(first), QString::fromUtf8(last), QString::fromUtf8(screenName), {}};
}

api::Comment Comment(long long id, long long photoId, long long fromId, long long date, const char *text) {
    return {id, photoId, fromId, date, QString::fromUtf8(text)};
}

// A harvest over a fake API with the rig's store, reporter, host and output folder. The album
// has three authors of the kinds a page shows: a user without a short name, one with a short
// name, a community.
struct ApiRig : HarvestRig {
    FakeSiteApi api;
    ApiHarvestServices apiServices{protocol, reporter, host, host, host};

    ApiRig() {
        api.persons = {Person(1000, "Иван", "Петров"), Person(1001, "Павел", "Дуров", "durov")};
        api.otherCommunities[9] = {9, QStringLiteral("club9"), QStringLiteral("Клуб"), false};
        api.albumList = {{100, QStringLiteral("Альбом из API")}};
        api.albumContents[{-1, 100}] = {{{301, QStringLiteral("https://sun9.userapi.com/c1/x301.jpg")}, {302, {}}},
                                        {Comment(1, 301, 1000, 1357362900, "Первый"),
                                         Comment(2, 302, 1001, 1355323200, "Второй"),
                                         Comment(3, 301, -9, 1368079500, "Третий")}};
        api.topicList = {{200, QStringLiteral("Правила & клуба")}};
    }

    HarvestResult harvest(CommentKind kind, const std::string &item, ItemMark mark = ItemMark::MarkDone) {
        return HarvestApiItem(api, apiServices, settings, kind, item, mark);
    }
    // The numbers of the file's rows, in file order.
    std::vector<std::string> numbers(const std::string &item) const {
        std::vector<std::string> all;
        const std::vector<std::string> lines = SplitLines(fileText(item));
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (!lines[i].empty())
                all.push_back(RemoveQuotes(GetField(";", lines[i], 1)));
        return all;
    }
};

std::string AlbumRow(const std::string &n, const std::string &photo, const std::string &photoId,
                     const std::string &date, const std::string &text, const std::string &author,
                     const std::string &name) {
    return "\"" + n + "\";\"" + SiteBase() + kAlbum + "\";\"Летний \"\"лагерь\"\" 2012\";\"" + photo + "\";\"" +
           SiteBase() + "photo-" + photoId + "\";\"" + date + "\";\"" + text + "\";\"" + author + "\";\"" + name +
           "\";";
}

// The columns as the page harvest writes them: the stored title, the photo's picture and page,
// the Moscow date, the author's number (a community: its link path) and name. A person the API
// does not know keeps the number and no name. An earlier attempt's file gives way.
TEST(ApiHarvest, AlbumCommentsAreWrittenAsThePagesWriteThem) {
    ApiRig rig;
    rig.storeTitle(kAlbum, "Летний \"лагерь\" 2012");
    rig.markPending(kAlbum);
    rig.writeFile(kAlbum, Lines({kAlbumHeader, "\"1\";\"earlier attempt\";"}));
    rig.api.albumContents[{-1, 100}].comments.push_back(Comment(4, 302, 1003, 1355323200, "Удалённый"));

    const HarvestResult result = rig.harvest(CommentKind::Album, SiteBase() + kAlbum);

    EXPECT_EQ(result.outcome, ItemOutcome::Complete);
    EXPECT_EQ(result.rowsWritten, 4);
    EXPECT_EQ(rig.fileText(kAlbum),
              Lines({kAlbumHeader,
                     AlbumRow("1", "https://sun9.userapi.com/c1/x301.jpg", "1_301", "5 янв 2013 в 9:15", "Первый",
                              "1000", "Иван Петров"),
                     AlbumRow("2", "", "1_302", "12 дек 2012 в 18:40", "Второй", "1001", "Павел Дуров"),
                     AlbumRow("3", "https://sun9.userapi.com/c1/x301.jpg", "1_301", "9 мая 2013 в 10:05", "Третий",
                              "club9", "Клуб"),
                     AlbumRow("4", "", "1_302", "12 дек 2012 в 18:40", "Удалённый", "1003", "")}));
    EXPECT_EQ(rig.markState(kAlbum), MarkState::Done);
    EXPECT_EQ(rig.api.count("people"), 1); // every author at once
    EXPECT_EQ(rig.api.count("albums"), 0); // the stored title serves
    EXPECT_EQ(rig.host.maximum, 4);
    EXPECT_EQ(rig.host.position, 4);
}

// A community author is written as the page links it: its short name, else "club" and its number
// (also when the API no longer knows the community, which then has no name).
TEST(ApiHarvest, CommunityAuthorsAreWrittenByTheirLinks) {
    const struct {
        const char *screenName; // nullptr: unknown to the API
        std::string id, name;
    } cases[] = {{"mygroup9", "mygroup9", "Клуб"}, {"", "club9", "Клуб"}, {nullptr, "club9", ""}};
    for (const auto &c : cases) {
        ApiRig rig;
        rig.api.otherCommunities.clear();
        if (c.screenName)
            rig.api.otherCommunities[9] = {9, QString::fromUtf8(c.screenName), QStringLiteral("Клуб"), false};
        rig.api.albumContents[{-1, 100}].comments = {Comment(1, 302, -9, 1355323200, "Текст")};
        EXPECT_EQ(rig.harvest(CommentKind::Album, kAlbum).outcome, ItemOutcome::Complete) << c.id;
        const std::string row = SplitLines(rig.fileText(kAlbum)).at(1);
        EXPECT_EQ(GetField(";", row, 8), "\"" + c.id + "\"") << c.id;
        EXPECT_EQ(GetField(";", row, 9), "\"" + c.name + "\"") << c.id;
    }
}

// Moscow time as it stood: UTC+4 in the summers before 2011, all year from 27 March 2011 to
// 26 October 2014, UTC+3 otherwise; the switches at their exact minutes.
TEST(ApiHarvest, DatesAreMoscowTimeOfTheirDay) {
    const struct {
        long long unixTime;
        const char *page;
    } cases[] = {
        {1263556800, "15 янв 2010 в 15:00"}, {1277985600, "1 июл 2010 в 16:00"},  {1288479540, "31 окт 2010 в 2:59"},
        {1288479600, "31 окт 2010 в 2:00"},  {1301180340, "27 март 2011 в 1:59"}, {1301180400, "27 март 2011 в 3:00"},
        {1355323200, "12 дек 2012 в 18:40"}, {1414272600, "26 окт 2014 в 1:30"},  {1414274400, "26 окт 2014 в 1:00"},
        {1414324800, "26 окт 2014 в 15:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FromCp1251(PageDateOf(c.unixTime)).toStdString(), c.page) << c.unixTime;
}

// The pages' markup keeps references and "<br>" in a text, and the harvest writes it as it is;
// the double quotes the pages lose stay.
TEST(ApiHarvest, TextsAreWrittenAsThePagesMarkupCarriesThem) {
    const struct {
        const char *plain;
        const char *page;
    } cases[] = {
        {"две\nстроки", "две<br>строки"},
        {"CR LF\r\nи CR\rконец", "CR LF<br>и CR<br>конец"},
        {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
        {"без\u00A0разрыва", "без&nbsp;разрыва"},
        {"\"в кавычках\"", "\"в кавычках\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PageTextOf(QString::fromUtf8(c.plain)).toStdString(), c.page) << c.plain;

    ApiRig rig;
    rig.storeTitle(kAlbum, "Летний \"лагерь\" 2012");
    rig.api.albumContents[{-1, 100}].comments = {Comment(1, 302, 1000, 1355323200, "Да; \"так\"\nи & всё")};
    rig.harvest(CommentKind::Album, kAlbum);
    EXPECT_EQ(rig.fileText(kAlbum),
              Lines({kAlbumHeader, AlbumRow("1", "", "1_302", "12 дек 2012 в 18:40", "Да, \"\"так\"\"<br>и &amp, всё",
                                            "1000", "Иван Петров")}));
}

// Each way a line names a person leaves that commenter out, and the others keep their numbers.
TEST(ApiHarvest, ExcludedCommentersLeaveGapsInTheNumbers) {
    const struct {
        const char *excluded;
        std::vector<std::string> numbers;
    } cases[] = {
        {"1000", {"2", "3"}},  {"id1000", {"2", "3"}},          {"https://vk.com/id1000", {"2", "3"}},
        {"durov", {"1", "3"}}, {"DUROV", {"1", "3"}},           {"id1001", {"1", "3"}},
        {"club9", {"1", "2"}}, {"100\n10001", {"1", "2", "3"}},
    };
    for (const auto &c : cases) {
        ApiRig rig;
        rig.settings.excludedUsers = Cp1251(c.excluded);
        const HarvestResult result = rig.harvest(CommentKind::Album, kAlbum);
        EXPECT_EQ(rig.numbers(kAlbum), c.numbers) << c.excluded;
        EXPECT_EQ(result.rowsExcluded, 3 - static_cast<int>(c.numbers.size())) << c.excluded;
        EXPECT_EQ(result.rowsWritten, static_cast<int>(c.numbers.size())) << c.excluded;
    }
}

// The topic's page lists its posts oldest first and numbers them from its last listed, the
// newest, which the file holds first. The title comes from the topic list when none is stored,
// and is stored then; the authors come with the posts.
TEST(ApiHarvest, TopicPostsAreNumberedFromTheNewestWithTheListsTitle) {
    ApiRig rig;
    rig.settings.excludedUsers = "durov";
    rig.api.topicContents[{1, 200}] = {{Comment(11, 0, 1000, 1355323200, "Первый пост"),
                                        Comment(12, 0, 1001, 1357362900, "Второй"),
                                        Comment(13, 0, 1000, 1368079500, "Третий")},
                                       {Person(1000, "Иван", "Петров"), Person(1001, "Павел", "Дуров", "durov")}};

    const HarvestResult result = rig.harvest(CommentKind::Topic, kTopic, ItemMark::LeavePending);

    EXPECT_EQ(result.outcome, ItemOutcome::Complete);
    const std::string place = SiteBase() + kTopic;
    EXPECT_EQ(rig.fileText(kTopic),
              Lines({kTopicHeader,
                     "\"1\";\"" + place +
                         "\";\"Правила & клуба\";\"9 мая 2013 в 10:05\";\"Третий\";\"1000\";"
                         "\"Иван Петров\";",
                     "\"3\";\"" + place +
                         "\";\"Правила & клуба\";\"12 дек 2012 в 18:40\";\"Первый пост\";\"1000\";"
                         "\"Иван Петров\";"}));
    EXPECT_EQ(FromCp1251(rig.protocol.title(kTopic)).toStdString(), "Правила & клуба");
    EXPECT_EQ(rig.api.count("people"), 0);
    EXPECT_NE(rig.markState(kTopic), MarkState::Done);
}

// The API does not promise its order (photos.getAllComments promises none): whatever order the
// entries come in, and an entry a shifting listing gave twice, the file is the one the pages'
// order gives: album comments numbered from the oldest in that order, topic posts from the newest
// with the newest first.
TEST(ApiHarvest, TheFileIsTheSameWhateverOrderTheApiGives) {
    const std::vector<api::Comment> oldestFirst = {
        Comment(11, 301, 1000, 1355323200, "Первый"), Comment(12, 302, 1001, 1357362900, "Второй"),
        Comment(13, 301, 1000, 1368079500, "Третий"), Comment(14, 302, 1001, 1368079600, "Четвертый")};
    const struct {
        const char *name;
        std::vector<std::size_t> order; // indexes into oldestFirst
    } orders[] = {{"oldest first", {0, 1, 2, 3}},
                  {"newest first", {3, 2, 1, 0}},
                  {"by photo", {0, 2, 1, 3}},
                  {"one given twice", {3, 0, 1, 2, 1}}};
    for (const CommentKind kind : {CommentKind::Album, CommentKind::Topic}) {
        const std::string &item = kind == CommentKind::Album ? kAlbum : kTopic;
        std::vector<std::string> files;
        for (const auto &order : orders) {
            SCOPED_TRACE(order.name);
            ApiRig rig;
            std::vector<api::Comment> given;
            for (std::size_t i : order.order)
                given.push_back(oldestFirst[i]);
            rig.api.albumContents[{-1, 100}].comments = given;
            rig.api.topicContents[{1, 200}] = {given, {}};
            EXPECT_EQ(rig.harvest(kind, item).rowsWritten, 4);
            files.push_back(rig.fileText(item));
            const std::vector<std::string> texts = {"\"Первый\"", "\"Второй\"", "\"Третий\"", "\"Четвертый\""};
            const std::vector<std::string> lines = SplitLines(files.back());
            for (std::size_t n = 1; n <= 4; ++n) {
                // Row n: album comment n, topic post 5 - n.
                const std::string &line = lines.at(n);
                EXPECT_EQ(GetField(";", line, 1), "\"" + std::to_string(n) + "\"");
                EXPECT_NE(line.find(texts[kind == CommentKind::Album ? n - 1 : 4 - n]), std::string::npos) << line;
            }
        }
        for (const std::string &file : files)
            EXPECT_EQ(file, files.front());
    }
}

// What the API answers decides the outcome; nothing is saved or marked but a complete harvest.
TEST(ApiHarvest, FailuresRefuseFailStopOrEscape) {
    const struct {
        const char *method;
        int code;
        bool stopAsked;
        std::optional<ItemOutcome> outcome; // none: the failure escapes
    } cases[] = {
        {"albumComments", api::kAccessDenied, false, ItemOutcome::Refused},
        {"albumComments", api::kAlbumAccessDenied, false, ItemOutcome::Refused},
        {"people", 0, false, ItemOutcome::Failed},
        {"albumComments", 0, true, ItemOutcome::Stopped},
        {"albumComments", api::kTokenRefused, false, std::nullopt},
        {"people", api::kCaptchaNeeded, false, std::nullopt},
        {"albumComments", api::kTooManyRequests, false, std::nullopt},
    };
    for (const auto &c : cases) {
        ApiRig rig;
        rig.markPending(kAlbum);
        rig.api.failingMethod = c.method;
        rig.api.failure.emplace(c.code, "причина");
        rig.host.stop = c.stopAsked;
        if (!c.outcome) {
            EXPECT_THROW(rig.harvest(CommentKind::Album, kAlbum), api::ApiFailure) << c.method << c.code;
        } else {
            const HarvestResult result = rig.harvest(CommentKind::Album, kAlbum);
            EXPECT_EQ(result.outcome, *c.outcome) << c.method << c.code;
            if (*c.outcome != ItemOutcome::Stopped) {
                EXPECT_EQ(result.reason, "причина") << c.method << c.code;
            }
        }
        EXPECT_FALSE(rig.fileExists(kAlbum)) << c.method << c.code;
        EXPECT_EQ(rig.markState(kAlbum), MarkState::Pending) << c.method << c.code;
    }
}

// Before the item, or between its rows (the community author is asked for after the first row).
TEST(ApiHarvest, AStopSavesNothing) {
    ApiRig before;
    before.host.stop = true;
    EXPECT_EQ(before.harvest(CommentKind::Album, kAlbum).outcome, ItemOutcome::Stopped);
    EXPECT_TRUE(before.api.calls.empty());

    ApiRig rig;
    rig.markPending(kAlbum);
    rig.api.onCall = [&rig] { rig.host.stop = rig.api.calls.back() == "community"; };
    const HarvestResult result = rig.harvest(CommentKind::Album, kAlbum);
    EXPECT_EQ(result.outcome, ItemOutcome::Stopped);
    EXPECT_FALSE(rig.fileExists(kAlbum));
    EXPECT_EQ(rig.markState(kAlbum), MarkState::Pending);
}

// Names that give no album or topic of a community are refused before the API is asked.
TEST(ApiHarvest, ItemsNamingNoAlbumOrTopicAreRefused) {
    const struct {
        CommentKind kind;
        const char *item;
    } cases[] = {
        {CommentKind::Album, "album-abc"},  {CommentKind::Album, "album-1_"},    {CommentKind::Album, "topic-1_200"},
        {CommentKind::Topic, "topic1_200"}, {CommentKind::Album, "album-1_2:3"},
    };
    for (const auto &c : cases) {
        ApiRig rig;
        const HarvestResult result = rig.harvest(c.kind, c.item);
        EXPECT_EQ(result.outcome, ItemOutcome::Refused) << c.item;
        EXPECT_TRUE(rig.api.calls.empty()) << c.item;
        EXPECT_EQ(rig.outputFileCount(), 0) << c.item;
    }
}

// A character Windows-1251 cannot hold becomes "?" and its row is counted; UTF-8 keeps it.
TEST(ApiHarvest, RowsThatLoseACharacterAreCountedInWindows1251Only) {
    for (const OutputEncoding encoding : {OutputEncoding::Cp1251, OutputEncoding::Utf8}) {
        ApiRig rig;
        rig.settings.encoding = encoding;
        rig.api.albumContents[{-1, 100}].comments[0].text = QStringLiteral("Смайл \U0001F600");
        const HarvestResult result = rig.harvest(CommentKind::Album, kAlbum);
        const QByteArray bytes = rig.fileBytes(kAlbum);
        if (encoding == OutputEncoding::Cp1251) {
            EXPECT_EQ(result.rowsLossy, 1);
            EXPECT_TRUE(bytes.contains(Cp1251("\"Смайл ?\"").c_str()));
        } else {
            EXPECT_EQ(result.rowsLossy, 0);
            EXPECT_TRUE(bytes.contains("\"Смайл \U0001F600\""));
            EXPECT_TRUE(bytes.contains("\"Альбом из API\"")); // the title the album list gave
        }
        EXPECT_EQ(result.rowsWritten, 3);
    }
}

} // namespace
} // namespace quorrel::test
